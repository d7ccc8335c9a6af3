// The Linux port list on a made-up sysfs tree.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/port_list.h"

namespace kelvor {
namespace {

// A temporary directory holding a sys/ and a dev/ tree.
class FakeSystemTree {
 public:
  FakeSystemTree() {
    // mkdtemp overwrites the X characters in place, so it needs a writable string. On failure
    // root_ stays empty, which the test must check before it builds anything.
    std::string pattern = ::testing::TempDir() + "kelvor-sysfs-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) root_ = pattern;
  }
  ~FakeSystemTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor. Links
    // are removed themselves, not followed.
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  FakeSystemTree(const FakeSystemTree&) = delete;
  FakeSystemTree& operator=(const FakeSystemTree&) = delete;

  const std::string& root() const { return root_; }

  // A file with `content` (and a line end, as sysfs gives it).
  void file(const std::string& path, const std::string& content) {
    makeParents(path);
    // The temporary stream closes at the end of this statement, so the content is on disk when the
    // next step reads it.
    std::ofstream(root_ + "/" + path) << content << "\n";
  }
  // The added "/." puts a slash after the last name, so makeParents creates that directory too.
  void directory(const std::string& path) { makeParents(path + "/."); }
  // A symbolic link at `path` to `target` (relative to the link's directory).
  void link(const std::string& path, const std::string& target) {
    makeParents(path);
    // A failed assertion leaves only this function; buildMachine carries on with its next entry.
    ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + path).c_str()), 0) << path;
  }

 private:
  void makeParents(const std::string& path) {
    // Creates each prefix that ends before a slash: "sys/class/x" makes sys and sys/class, but not
    // x. The result of mkdir is ignored because earlier calls have often made the same
    // directories.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      mkdir((root_ + "/" + path.substr(0, slash)).c_str(), 0755);
    }
  }

  std::string root_;
};

// Relative to the root of the tree, hence no leading slash.
const std::string USB_BUS = "sys/devices/pci0000:00/0000:00:14.0/usb1";

// A USB FTDI adapter, a CDC-ACM device, a UART found at boot, a place where
// the 8250 driver found none, a Bluetooth port whose radio sits on USB, and
// a tty without a device.
void buildMachine(FakeSystemTree& tree) {
  const std::string ftdi = USB_BUS + "/1-1";
  tree.file(ftdi + "/idVendor", "0403");
  tree.file(ftdi + "/idProduct", "6001");
  tree.file(ftdi + "/manufacturer", "FTDI");
  tree.file(ftdi + "/product", "FT232R USB UART");
  tree.file(ftdi + "/serial", "A600XYZ");
  tree.directory(ftdi + "/1-1:1.0/ttyUSB0");
  // Driver and subsystem targets need not exist, because the listing reads just the last name of
  // the link text. The device links below must resolve, since the listing takes their canonical
  // path.
  tree.link(ftdi + "/1-1:1.0/ttyUSB0/driver", "../../../../../../bus/usb-serial/drivers/ftdi_sio");
  tree.link(ftdi + "/1-1:1.0/ttyUSB0/subsystem", "../../../../../../bus/usb-serial");
  tree.link("sys/class/tty/ttyUSB0/device",
            "../../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0");

  // The device link ends at the interface, one level below the ID files. There is no product file,
  // so the product text must come out empty.
  const std::string acm = USB_BUS + "/1-2";
  tree.file(acm + "/idVendor", "2341");
  tree.file(acm + "/idProduct", "0043");
  tree.file(acm + "/manufacturer", "Arduino (www.arduino.cc)");
  tree.file(acm + "/serial", "75833353035351D0E1C1");
  tree.directory(acm + "/1-2:1.0");
  tree.link(acm + "/1-2:1.0/driver", "../../../../../bus/usb/drivers/cdc_acm");
  tree.link("sys/class/tty/ttyACM0/device",
            "../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0");

  tree.directory("sys/devices/platform/serial8250");
  tree.link("sys/devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250");
  tree.link("sys/devices/platform/serial8250/subsystem", "../../../bus/platform");
  // Linux 6.5 and later: a controller and a port device of the serial core
  // between the tty and the hardware.
  const std::string controller = "sys/devices/platform/serial8250/serial8250:0";
  // From ttyS0 the listing climbs from serial8250:0.0 to serial8250:0 and on to serial8250, the
  // first whose subsystem is not serial-base, and takes the driver there.
  for (const std::string& part : {controller, controller + "/serial8250:0.0",
                                  controller + "/serial8250:0.1"}) {
    tree.directory(part);
    tree.link(part + "/subsystem", "/sys/bus/serial-base");
  }
  tree.link("sys/class/tty/ttyS0/device",
            "../../../devices/platform/serial8250/serial8250:0/serial8250:0.0");
  tree.file("sys/class/tty/ttyS0/type", "4");
  tree.link("sys/class/tty/ttyS1/device",
            "../../../devices/platform/serial8250/serial8250:0/serial8250:0.1");
  // Type 0 drops ttyS1 although its device link resolves. The USB ports have no type file at all,
  // which must not drop them.
  tree.file("sys/class/tty/ttyS1/type", "0");

  // These IDs lie above hci0, so a search that ignored the bluetooth subsystem would report
  // 8087:0a2b for rfcomm0.
  const std::string radio = USB_BUS + "/1-3";
  tree.file(radio + "/idVendor", "8087");
  tree.file(radio + "/idProduct", "0a2b");
  tree.directory(radio + "/1-3:1.0/bluetooth/hci0");
  tree.link(radio + "/1-3:1.0/bluetooth/hci0/subsystem", "../../../../../../../class/bluetooth");
  tree.link("sys/class/tty/rfcomm0/device",
            "../../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/bluetooth/hci0");

  tree.file("sys/class/tty/console/dev", "5:1");

  // The last name of the target is the key that is matched with the tty name. The device nodes
  // themselves are not created, as the listing does not look for them.
  tree.link("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0", "../../ttyUSB0");
  tree.link("dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75833353035351D0E1C1-if00",
            "../../ttyACM0");
}

TEST(LinuxPortListTest, ListsThePortsWithADeviceAndWhatIsBehindThem) {
  FakeSystemTree tree;
  // With an empty root the paths would begin at "/", and buildMachine would try to write into the
  // real /sys and /dev.
  ASSERT_FALSE(tree.root().empty());
  buildMachine(tree);
  const std::string dev = tree.root() + "/dev";

  struct Expected {
    std::string name;
    std::optional<UsbIds> usb;
    std::string manufacturer, product, serialNumber, kind, byId;
  };
  // In the sorted order of the listing, as the loop compares by index; ttyS1 and console must be
  // absent.
  const Expected expected[] = {
      {"rfcomm0", std::nullopt, "", "", "", "Bluetooth", ""},
      {"ttyACM0", UsbIds{0x2341, 0x0043}, "Arduino (www.arduino.cc)", "", "75833353035351D0E1C1",
       "driver cdc_acm", "/serial/by-id/usb-Arduino__www.arduino.cc__0043_75833353035351D0E1C1-if00"},
      {"ttyS0", std::nullopt, "", "", "", "driver serial8250", ""},
      {"ttyUSB0", UsbIds{0x0403, 0x6001}, "FTDI", "FT232R USB UART", "A600XYZ", "driver ftdi_sio",
       "/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0"},
  };
  const std::vector<PortDescription> ports = listSerialPortsIn(tree.root() + "/sys", dev);
  // Must stop the test on a mismatch, because the loop indexes expected by the number of ports
  // found.
  ASSERT_EQ(ports.size(), std::size(expected));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const PortDescription& port = ports[i];
    const Expected& want = expected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(port.name, want.name);
    EXPECT_EQ(port.devicePath, dev + "/" + want.name);
    EXPECT_EQ(port.portText, port.devicePath);
    EXPECT_EQ(port.usb.has_value(), want.usb.has_value());
    if (port.usb && want.usb) {
      EXPECT_TRUE(*port.usb == *want.usb);
    }
    EXPECT_EQ(port.manufacturer, want.manufacturer);
    EXPECT_EQ(port.product, want.product);
    EXPECT_EQ(port.serialNumber, want.serialNumber);
    EXPECT_EQ(port.kind, want.kind);
    // An empty byId expects an empty path, not the bare dev directory.
    EXPECT_EQ(port.byIdPath, want.byId.empty() ? "" : dev + want.byId);
  }
}

TEST(LinuxPortListTest, NoTreeGivesNoPorts) {
  EXPECT_TRUE(listSerialPortsIn("/nonexistent/sys", "/nonexistent/dev").empty());
}

TEST(LinuxPortListTest, RunsOnThisMachine) {
  // Whatever this machine has: every port listed has a device path.
  for (const PortDescription& port : listSerialPorts()) {
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // On a machine without serial ports the loop checks nothing.
    EXPECT_EQ(port.devicePath.rfind("/dev/", 0), 0U) << port.devicePath;
  }
}

}  // namespace
}  // namespace kelvor
