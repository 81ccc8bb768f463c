#!/usr/bin/env bash
# Makes the guest of the virtual-machine tier in OUT: the kernel Debian's
# linux-image-amd64 depends on, fetched once (apt-get download) and unpacked
# (dpkg-deb -x) into OUT, never installed on this machine; and an initramfs
# of busybox, the modules the USB adapter needs, the static talmir-cli and
# the guest's helpers and scripts.
#   make_guest.sh OUT TALMIR_CLI PORT_TOOL RATE_OF BUSYBOX GUEST_DIR
set -euo pipefail
out=$1 cli=$2 tool=$3 rateOf=$4 busybox=$5 guest=$6

# In load order: the USB adapter's stack, then the control channel's.
modules=(usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio
         virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci virtio_console)

kernel=$out/kernel
if [ ! -f "$kernel/vmlinuz" ]; then
  package=$(apt-cache depends linux-image-amd64 | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
  [ -n "$package" ] || { echo "make_guest: no kernel package behind linux-image-amd64" >&2; exit 1; }
  rm -rf "$kernel" && mkdir -p "$kernel/deb" "$kernel/modules"
  (cd "$kernel/deb" && apt-get download -q "$package")
  dpkg-deb -x "$kernel"/deb/*.deb "$kernel/tree"
  for m in "${modules[@]}"; do
    found=$(find "$kernel/tree/lib/modules" -name "$m.ko" | head -n 1)
    [ -n "$found" ] || { echo "make_guest: $package has no $m.ko" >&2; exit 1; }
    cp "$found" "$kernel/modules/"
  done
  # Only what the guest needs is kept: the rest of the tree is hundreds of MB.
  cp "$kernel"/tree/boot/vmlinuz-* "$kernel/vmlinuz.part"
  rm -rf "$kernel/tree" "$kernel/deb"
  mv "$kernel/vmlinuz.part" "$kernel/vmlinuz"
fi

root=$out/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,usr/bin,lib/modules,proc,sys,dev,tmp,run/lock,etc}
cp "$busybox" "$root/bin/busybox"
cp "$cli" "$root/usr/bin/talmir-cli"
cp "$tool" "$root/usr/bin/port_tool"
cp "$rateOf" "$root/usr/bin/rate_of"
cp "$kernel"/modules/*.ko "$root/lib/modules/"
printf '%s\n' "${modules[@]}" > "$root/lib/modules/order"
cp "$guest"/init "$root/init"
cp "$guest"/*.sh "$root/usr/bin/"
chmod +x "$root/init" "$root"/usr/bin/*
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$out/initramfs.cpio.gz.part"
mv "$out/initramfs.cpio.gz.part" "$out/initramfs.cpio.gz"
