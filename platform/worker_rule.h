#pragma once
// The worker rule: the main thread opens, closes or reconfigures the open
// port only while the worker is held, that is, while it makes no port call
// and starts none until the main thread lets it go. The serial routines'
// state and the port layer's fields that no lock guards are shared with the
// worker through this rule alone.
//
// Whoever owns the worker says how to ask whether it is held; the places
// that rely on the rule ask. With checking on (the tests turn it on) a
// breach ends the program with a message that names the place; off, as in
// the product, asking costs one atomic load.

#include <functional>

namespace talmir::platform {

// Installs how to ask whether the worker is held now, for as long as the
// worker lives; an empty function when it is gone. With none installed
// there is no worker, and the rule holds.
void setWorkerHeldQuery(std::function<bool()> held);

// Turns the check on or off for the whole process.
void checkWorkerRule(bool on);

// Where the rule is relied on. With checking on and a worker that is not
// held, prints `where` on stderr and aborts.
void expectWorkerHeld(const char* where);

}  // namespace talmir::platform
