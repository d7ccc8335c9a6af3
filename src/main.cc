#include <vector>

#include "cli/run_kelvor.h"
#include "common/byte_text.h"
#include "common/clock.h"
#include "output/data_file.h"
#include "serial/serial_port.h"

int main(int argc, char** argv) {
  const std::vector<kelvor::ByteText> args(argv, argv + argc);
  const kelvor::DriverServices services{kelvor::systemClock(), kelvor::openSerialPort,
                                        kelvor::DATA_FILE_NAME};
  return kelvor::runKelvor(args, services);
}
