#include "platform/windows/dcb_settings.h"

namespace talmir::platform {

bool readDcb(HANDLE port, DCB& out) {
  out = {};
  out.DCBlength = sizeof out;
  return GetCommState(port, &out) != 0;
}

DCB dcbFor(const DCB& base, const PortSettings& settings, bool dtr, bool rts) {
  DCB dcb = base;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = settings.baudRate;
  dcb.ByteSize = settings.byteSize;
  switch (settings.parity) {
    case Parity::None: dcb.Parity = NOPARITY; break;
    case Parity::Odd: dcb.Parity = ODDPARITY; break;
    case Parity::Even: dcb.Parity = EVENPARITY; break;
    case Parity::Mark: dcb.Parity = MARKPARITY; break;
    case Parity::Space: dcb.Parity = SPACEPARITY; break;
  }
  dcb.fParity = settings.parityCheck ? TRUE : FALSE;
  dcb.StopBits = settings.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
  // Every byte goes out as it is, whatever the lines or the far side say.
  dcb.fBinary = TRUE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // The lines stay as the program set them.
  dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  return dcb;
}

DCB rawDcb(const DCB& found) {
  PortSettings asFound;
  asFound.baudRate = found.BaudRate;
  asFound.byteSize = found.ByteSize;
  DCB raw = dcbFor(found, asFound, dtrOn(found), rtsOn(found));
  raw.Parity = found.Parity;
  raw.StopBits = found.StopBits;
  raw.fParity = found.fParity;
  return raw;
}

PortSettings settingsOf(const DCB& dcb) {
  PortSettings out;
  out.baudRate = dcb.BaudRate;
  out.byteSize = dcb.ByteSize;
  switch (dcb.Parity) {
    case ODDPARITY: out.parity = Parity::Odd; break;
    case EVENPARITY: out.parity = Parity::Even; break;
    case MARKPARITY: out.parity = Parity::Mark; break;
    case SPACEPARITY: out.parity = Parity::Space; break;
    default: out.parity = Parity::None; break;
  }
  out.parityCheck = dcb.fParity != 0;
  out.stopBits = dcb.StopBits == ONESTOPBIT ? StopBits::One : StopBits::Two;
  return out;
}

bool keptAsAsked(const DCB& asked, const DCB& now) {
  return now.BaudRate == asked.BaudRate && now.ByteSize == asked.ByteSize && now.Parity == asked.Parity &&
         now.StopBits == asked.StopBits;
}

}  // namespace talmir::platform
