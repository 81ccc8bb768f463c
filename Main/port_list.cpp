#include "Main/port_list.h"

void PortList::showPopup() {
  emit opening();
  QComboBox::showPopup();
}
