#pragma once

#include <vector>

#include "common/byte_text.h"
#include "serial/port_description.h"

namespace kelvor {

// Every serial port of this machine that has a device behind it, sorted for
// listing. Asks the system only: no port is opened. Defined by the
// platform's port_list unit (sysfs on Linux, SetupAPI on Windows, IOKit on
// macOS).
std::vector<PortDescription> listSerialPorts();

// The line for standard error that points to the listing, after a port that
// cannot be opened or where no instrument answers.
inline const ByteText LIST_PORTS_HINT =
    "hint: 'kelvor --list-ports' lists the serial ports of this machine\n";

#if defined(__linux__)
// The same from a sysfs tree under `sysRoot` ("/sys") and device nodes under
// `devRoot` ("/dev"), so that tests can use a made-up tree.
//
// A port is listed when /sys/class/tty/NAME/device exists, as pyserial does.
// The serial core gives its ports a `type` attribute: 0 means that no UART
// answered at that place (the 8250 driver registers ttyS0..ttyS31 whether
// or not the hardware is there), so such ports are left out too; this asks
// what the kernel found at boot instead of opening the port to probe it.
std::vector<PortDescription> listSerialPortsIn(const ByteText& sysRoot, const ByteText& devRoot);
#endif

}  // namespace kelvor
