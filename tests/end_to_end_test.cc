// The kelvor binary against kelvor-sim over a real pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "serial/serial_port.h"
#include "sim/instrument_model.h"
#include "sim/sim_options.h"
#include "archive/archive_writer.h"
#include "support/pty_helpers.h"

namespace kelvor::testing {
namespace {

// The three programs' paths come in as macros, so that the tests run the binaries the build names
// and not ones found on the PATH.
const std::string KELVOR = KELVOR_BINARY;
const std::string SIM = KELVOR_SIM_BINARY;
const std::string EXPORT = KELVOR_EXPORT_BINARY;

// Slots 1..16 marked to be passed over, so that the worked example's two
// datasets are the only good ones.
std::vector<std::string> workedExampleSimArgs(const char* model) {
  // Each pair of arguments reads like "--slot-fault 3:skip". The skipped slots still count as
  // memory: the console below reports 18 datasets in total and prints two.
  std::vector<std::string> args{"--model", model, "--worked-example"};
  for (int slot = 1; slot <= 16; ++slot) {
    args.push_back("--slot-fault");
    args.push_back(std::to_string(slot) + ":skip");
  }
  return args;
}

// The parts of `text` between the `separator`s: one more than there are
// separators ("a,,b," gives "a", "", "b", "").
std::vector<std::string> splitText(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // `at` gets its value in the condition, before the body uses it. `separator` must not be empty:
  // find would then match at `start` itself, `start` would not move and the loop would not end.
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;) {
    parts.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Gives each test a temporary folder, which is also the working folder of the programs it runs. A
// relative name such as "out.csv" therefore lands in `directory`, where the test reads it back and
// TearDown removes it.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { directory = makeTempDir(); }
  void TearDown() override { removeTree(directory); }

  // Standard error goes to a pipe unless a test asks for a terminal. The choice matters, because
  // kelvor draws its progress on a terminal and not into a pipe.
  ProgramRun runKelvor(const std::vector<std::string>& args, int timeoutSeconds = 120,
                       ErrorOutput errorOutput = ErrorOutput::Pipe) {
    std::vector<std::string> argv{KELVOR};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, directory, timeoutSeconds, errorOutput);
  }
  // The file kelvor writes when no -o is given.
  std::string dataFile() const { return directory + "/kelvor_out.kora"; }

  std::string directory;
};

TEST_F(EndToEndTest, WorkedExampleByteForByteForBothModels) {
  // The data file has three lines ahead of its datasets (V, D and SCHS) and then one F line for
  // each good dataset. Later tests count lines as 3 + n for this reason. The depth of the vask
  // model appears on the console but not in the data file.
  const struct {
    const char* model;
    const char* console;
    const char* file;
  } cases[] = {
      {"sola",
       "Model / Version: SOLA-KORA / M2.04\r\n"
       "Total number of memory datasets: 18\r\n"
       "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 24.3\r\n"
       "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 24.8\r\n",
       "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
       "2021-06-23;14:05:09.000;D;1;c0e0;Device: SOLA-KORA;\"\";\r\n"
       "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n"
       "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-\r\n"
       "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;24.8;0.84;-\r\n"},
      {"vask",
       "Model / Version: VASK-KORA / D2.04\r\n"
       "Total number of memory datasets: 18\r\n"
       "Dataset 17: 2021-06-23 14:05:09.000; F = 412, Fm' = 893, PAR = 520, Temp. = 19, "
       "Depth = -24.3\r\n"
       "Dataset 18: 2021-06-23 14:07:41.000; F = 398, Fm' = 1020, PAR = 1250, Temp. = 20, "
       "Depth = -3.7\r\n",
       "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
       "2021-06-23;14:05:09.000;D;1;c4e0;Device: VASK-KORA;\"\";\r\n"
       "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n"
       "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;19;0.84;-\r\n"
       "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;20;0.84;-\r\n"},
  };
  for (const auto& c : cases) {
    removeTree(dataFile());  // each model's run starts without an earlier file
    SimProcess sim(workedExampleSimArgs(c.model));
    ASSERT_FALSE(sim.path().empty());

    const ProgramRun run = runKelvor({sim.path()});

    EXPECT_EQ(run.exitStatus, 0) << c.model << run.err;
    EXPECT_EQ(run.out, c.console) << c.model;
    EXPECT_EQ(run.err, "") << c.model;
    EXPECT_EQ(readFile(dataFile()), c.file) << c.model;
  }
}

// The worked example as CSV, straight from the download and from its data
// file through kelvor-export (which cannot know the depth); the console and
// the data file are the same as without --csv and --svg.
TEST_F(EndToEndTest, WorkedExampleAsCsvFromTheDownloadAndFromTheDataFile) {
  // The table has a depth column for both models; it stays empty for sola, and for vask when the
  // rows come from a data file.
  const std::string header =
      "datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR,qc,kind,curve_id,step\r\n";
  // The yield and rETR columns can be checked by hand. Dataset 17 has (893 - 412) / 893 = 0.5386,
  // and 0.5386 * 520 * 0.84 * 0.5 = 117.6. Dataset 18 has (1020 - 398) / 1020 = 0.6098, and with
  // PAR 1250 that gives 320.1.
  const struct {
    const char* model;
    const char* consoleStart;
    const char* downloadRows;
    const char* exportRows;
  } cases[] = {
      {"sola", "Model / Version: SOLA-KORA / M2.04\r\n",
       "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,light,,\r\n"
       "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,,light,,\r\n",
       "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,light,,\r\n"
       "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,,light,,\r\n"},
      {"vask", "Model / Version: VASK-KORA / D2.04\r\n",
       "2021-06-23T14:05:09,17,VASK-KORA,A,412,893,520,19,-24.3,0.5386,117.6,,light,,\r\n"
       "2021-06-23T14:07:41,18,VASK-KORA,B,398,1020,1250,20,-3.7,0.6098,320.1,,light,,\r\n",
       "2021-06-23T14:05:09,17,VASK-KORA,A,412,893,520,19,,0.5386,117.6,,light,,\r\n"
       "2021-06-23T14:07:41,18,VASK-KORA,B,398,1020,1250,20,,0.6098,320.1,,light,,\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    // Fresh files: no earlier data file, table or plot to keep as .bak.
    removeTree(dataFile());
    removeTree(directory + "/out.csv");
    removeTree(directory + "/out.svg");
    SimProcess plainSim(workedExampleSimArgs(c.model));
    // The run without --csv and --svg sets the standard for the console and the data file. It
    // writes to a name of its own, so that the run under test still finds no earlier
    // kelvor_out.kora and has no .bak to report on standard error.
    const ProgramRun plain = runKelvor({plainSim.path(), "-o", "plain.kora"});
    // Taken into memory and deleted at once, so that the next model's plain run starts without an
    // earlier file as well.
    const std::string plainFile = readFile(directory + "/plain.kora");
    removeTree(directory + "/plain.kora");
    SimProcess sim(workedExampleSimArgs(c.model));

    // One option stands before the port and one after it: both places have to work.
    const ProgramRun run = runKelvor({"--csv", "out.csv", sim.path(), "--svg", "out.svg"});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    // rfind from position 0 finds the text only at the very start, so this checks a prefix. It
    // also shows that the two equal outputs are those of the right model.
    EXPECT_EQ(run.out.rfind(c.consoleStart, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(dataFile()), plainFile);
    EXPECT_EQ(readFile(directory + "/out.csv"), header + c.downloadRows);
    const std::string svg = readFile(directory + "/out.svg");
    EXPECT_NE(svg.find(">Effective quantum yield<"), std::string::npos);
    EXPECT_NE(svg.find(">Light response<"), std::string::npos);

    // "-" sends the table to standard output, so it can be compared without another file.
    const ProgramRun exported = runProgram({EXPORT, "--csv", "-", dataFile()}, directory, 60);
    EXPECT_EQ(exported.exitStatus, 0) << exported.err;
    EXPECT_EQ(exported.out, header + c.exportRows);
    EXPECT_EQ(exported.err, "");
  }
}

// --curves writes the table of the download's light curves (the worked
// example has none: the header alone, and that is said) and changes nothing else; a table that
// cannot be created stops the run before the first command, with status 2.
TEST_F(EndToEndTest, LightCurvesTableOfADownload) {
  SimProcess plainSim(workedExampleSimArgs("sola"));
  const ProgramRun plain = runKelvor({plainSim.path(), "-o", "plain.kora"});
  SimProcess sim(workedExampleSimArgs("sola"));

  const ProgramRun run = runKelvor({sim.path(), "--curves", "curves.csv"});

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, plain.out);
  // The whole of standard error is compared, so the note on the missing curve must be the only
  // thing said.
  EXPECT_EQ(run.err,
            "kelvor: no light curve found (at least 5 datasets of one unit, PAR rising from "
            "each to the next, at most 60 s apart)\n");
  EXPECT_EQ(readFile(dataFile()), readFile(directory + "/plain.kora"));
  const std::string table = readFile(directory + "/curves.csv");
  EXPECT_EQ(table.rfind("start,unit,steps,without_yield,par_min,par_max,jp_problem,", 0), 0u);
  // One line end means the header alone.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1);

  // The run above left a data file. It has to go, or the last check could not tell whether the
  // refused run had created one.
  removeTree(dataFile());
  // A working port is given, so that the refusal can come only from the table. Status 2 also sets
  // it apart from a port that cannot be opened, which ends with status 1.
  SimProcess unusedSim(workedExampleSimArgs("sola"));
  const std::string nowhere = directory + "/no-such-folder/curves.csv";
  const ProgramRun refused = runKelvor({unusedSim.path(), "--curves", nowhere});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind("kelvor: the light curves' table " + nowhere + " cannot be created: ",
                              0),
            0u)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dataFile()));
}

// The demo's promise: a download of a leaf that took a rapid light curve
// gives, without leaving kelvor, its fitted response, close to the truth the
// simulator tells, and a plot titled with the unit.
TEST_F(EndToEndTest, LightCurveOfASimulatedLeafFitsItsTrueResponse) {
  // The same arguments go to the simulator that kelvor reads and to the later --print-unit run. If
  // they differed, the printed truth would belong to another leaf than the measured one.
  const std::vector<std::string> leaf = {"--seed", "5", "--light-curves"};
  std::vector<std::string> simArgs = leaf;
  simArgs.insert(simArgs.end(), {"--count", "74", "--latency-ms", "1"});
  SimProcess sim(simArgs);
  ASSERT_FALSE(sim.path().empty());

  const ProgramRun run = runKelvor({sim.path(), "--curves", "curves.csv", "--svg", "plot.svg"});

  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> printUnit = {SIM};
  printUnit.insert(printUnit.end(), leaf.begin(), leaf.end());
  printUnit.push_back("--print-unit");
  const ProgramRun truth = runProgram(printUnit, directory, 60);
  ASSERT_EQ(truth.exitStatus, 0);
  // Reads the number after the first "name=" in the simulator's output; stod stops at the first
  // character that is no part of it. A name that is missing gives 0, which also makes the
  // tolerance below 0, so the comparison fails unless the fit is 0 too.
  const auto trueValue = [&truth](const std::string& name) {
    const std::size_t at = truth.out.find(name + "=");
    return at == std::string::npos ? 0.0 : std::stod(truth.out.substr(at + name.size() + 1));
  };

  const std::vector<std::string> lines = splitText(readFile(directory + "/curves.csv"), "\r\n");
  // The table ends with a line end, so splitText gives an empty part after it: header, curve and
  // the empty part make 3.
  ASSERT_EQ(lines.size(), 3U) << "the header and the one curve of the first day";
  const std::vector<std::string> header = splitText(lines[0], ",");
  const std::vector<std::string> row = splitText(lines[1], ",");
  ASSERT_EQ(row.size(), header.size());
  // Looks a value up by the name in the header, so that the test does not depend on the order of
  // the columns. The row must be as long as the header, which the assertion above makes sure of.
  const auto column = [&](const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    return at == header.end() ? std::string() : row[static_cast<std::size_t>(at - header.begin())];
  };
  EXPECT_EQ(column("start"), "2024-03-01T11:00:00");
  EXPECT_EQ(column("unit"), "SOLA-KORA-1");
  EXPECT_EQ(column("steps"), "8");
  EXPECT_EQ(column("jp_problem"), "");
  // The tolerance is a tenth of the true value, because the fit works on simulated measurements
  // and cannot meet the truth exactly.
  EXPECT_NEAR(std::stod(column("jp_alpha")), trueValue("alpha"), 0.1 * trueValue("alpha"));
  EXPECT_NEAR(std::stod(column("jp_etr_max")), trueValue("retr_max"),
              0.1 * trueValue("retr_max"));
  EXPECT_NE(readFile(directory + "/plot.svg").find("unit SOLA-KORA-1"), std::string::npos);
}

TEST_F(EndToEndTest, MergedOverlappingDownloadsGiveEachDatasetOnceInTimeOrder) {
  const std::string earlier = directory + "/earlier.kora";
  const std::string later = directory + "/later.kora";
  {
    // The block ends this simulator before the next one starts. Both use the default unit, so the
    // five datasets here are the first five of the eight downloaded next.
    SimProcess sim({"--count", "5"});
    ASSERT_EQ(runKelvor({sim.path(), "-o", earlier}).exitStatus, 0);
  }
  SimProcess sim({"--count", "8"});
  const ProgramRun whole = runKelvor({sim.path(), "-o", later, "--csv", "later.csv"});
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;

  // The later download first: the merge puts the datasets in time order.
  const ProgramRun merged =
      runProgram({EXPORT, later, "--csv", "merged.csv", earlier}, directory, 60);

  EXPECT_EQ(merged.exitStatus, 0) << merged.err;
  const std::string rows = readFile(directory + "/merged.csv");
  // The two files hold 5 + 8 = 13 datasets, of which five are the same, so 8 rows and the header
  // must remain.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 8);
  // The table merged from data files equals the one written during the download, as this model has
  // no depth that a data file would lose.
  EXPECT_EQ(rows, readFile(directory + "/later.csv"));
}

// The records of a download, kept in an archive as kelvor keeps them, give
// through kelvor-export the download's own data file (--kora) and its CSV
// rows, the depth too, with the unit added.
TEST_F(EndToEndTest, AnArchiveGivesTheDownloadsDataFileAndTable) {
  const std::vector<std::string> simArgs{"--model", "vask", "--count", "8"};
  SimProcess sim(simArgs);
  ASSERT_FALSE(sim.path().empty());
  const ProgramRun download = runKelvor({sim.path(), "--csv", "download.csv"});
  ASSERT_EQ(download.exitStatus, 0) << download.err;

  const std::string folder = directory + "/archive";
  // Built from the very arguments the simulator process got, so that storedRecord gives here the
  // records that kelvor downloaded there. Other arguments would make the comparisons below
  // meaningless.
  const sim::InstrumentModel instrument(sim::parseSimOptions(simArgs).options.instrument);
  ArchiveError error;
  const std::unique_ptr<ArchiveWriter> writer = ArchiveWriter::openUnit(
      folder, "VASK-KORA-1", {"VASK-KORA", "D2.04"}, {1797439202, 1, 8, false}, error);
  ASSERT_NE(writer, nullptr) << error.text;
  // Slots count from 1. All eight are added in order, to match the eight datasets of the download.
  for (int slot = 1; slot <= 8; ++slot) {
    const ByteText record = instrument.storedRecord(slot);
    writer->addRecord(RecordRead{slot, slot, record, record[2] != '%', 0}, 1797439203);
  }
  // The archive has to be finished before kelvor-export reads its folder below.
  ASSERT_TRUE(writer->finish());

  const ProgramRun kora =
      runProgram({EXPORT, "--archive-dir", folder, "--kora", "-"}, directory, 60);
  EXPECT_EQ(kora.exitStatus, 0) << kora.err;
  EXPECT_EQ(kora.out, readFile(dataFile()));
  EXPECT_EQ(kora.err, "");

  const ProgramRun csv = runProgram({EXPORT, "--csv", "-", "--archive-dir", folder}, directory, 60);
  EXPECT_EQ(csv.exitStatus, 0) << csv.err;
  std::string rowsWithUnit;
  // getline cuts at the LF only, so each row keeps its CR, and the "\n" added below makes the line
  // end whole again.
  std::istringstream rows(readFile(directory + "/download.csv"));
  for (std::string row; std::getline(rows, row);) {
    // Nothing has been collected before the first row, so that row is the header and gets the
    // column's name; the rows after it get the unit.
    const char* const unit = rowsWithUnit.empty() ? ",unit" : ",VASK-KORA-1";
    std::size_t qc = row.size();  // the qc column, the fourth from the end
    // Each step goes to the next comma on the left, and the fourth is the one before qc. A row
    // ending "117.6,,light,," is cut after 117.6 and becomes "117.6,VASK-KORA-1,,light,,".
    for (int column = 0; column < 4; ++column) qc = row.rfind(',', qc - 1);
    rowsWithUnit += row.substr(0, qc) + unit + row.substr(qc) + "\n";
  }
  EXPECT_EQ(std::count(rowsWithUnit.begin(), rowsWithUnit.end(), '\n'), 1 + 8);
  EXPECT_EQ(csv.out, rowsWithUnit);

  const ProgramRun list = runProgram({EXPORT, "--list", "--archive-dir", folder}, directory, 60);
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  // The leading line end makes sure that the unit starts a line of the list.
  EXPECT_NE(list.out.find("\nVASK-KORA-1  65938e88  VASK-KORA  D2.04          8  "),
            std::string::npos)
      << list.out;
}

// A path is bytes on POSIX systems: names that are not UTF-8 at all serve
// for every file kelvor and kelvor-export read and write.
TEST_F(EndToEndTest, NamesThatAreNotUtf8ServeEveryFile) {
  // The bytes ff and fe occur nowhere in UTF-8, so a program that converted names to or from it
  // could not keep them.
  const std::string name = "\xff\xfe";
  SimProcess sim({"--count", "3", "--latency-ms", "1"});
  ASSERT_FALSE(sim.path().empty());
  const ProgramRun run =
      runKelvor({sim.path(), "-o", name + ".kora", "--csv", name + ".csv", "--svg", name + ".svg",
                 "--trace", name + ".trace", "--new-only", "--archive-dir", name + "-archive"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // The console has two lines ahead of the datasets, the model and the total; the data file
  // checked below has three.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2 + 3);
  const std::string data = readFile(directory + "/" + name + ".kora");
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 3 + 3) << data;
  EXPECT_NE(readFile(directory + "/" + name + ".svg").find("<svg"), std::string::npos);
  EXPECT_NE(readFile(directory + "/" + name + ".trace"), "");
  EXPECT_NE(readFile(directory + "/" + name + "-archive/SOLA-KORA-1.kelvor-archive"), "");

  // The '.' ends the escape in "\xfe.csv". A hex digit in its place would be read as part of the
  // escape.
  const ProgramRun exported =
      runProgram({EXPORT, "--csv", "\xfe.csv", name + ".kora"}, directory, 60);
  EXPECT_EQ(exported.exitStatus, 0) << exported.err;
  EXPECT_EQ(readFile(directory + "/\xfe.csv"), readFile(directory + "/" + name + ".csv"));
  const ProgramRun list =
      runProgram({EXPORT, "--list", "--archive-dir", name + "-archive"}, directory, 60);
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  const std::size_t row = list.out.find("\nSOLA-KORA-1  ");
  ASSERT_NE(row, std::string::npos) << list.out;
  // `row` is at the line end before the unit. That LF, the 11 characters of SOLA-KORA-1, two
  // spaces and an identity of 8 characters make 22, so the model's column with its two leading
  // spaces starts there and is 11 long.
  EXPECT_EQ(list.out.substr(row + 22, 11), "  SOLA-KORA") << list.out;  // after the identity
}

// Found before the port is opened: nothing is sent.
TEST_F(EndToEndTest, CsvFileThatCannotBeCreatedStopsTheRun) {
  // A folder with the file's name makes creating the file fail even for a root user, whom a
  // write-protected folder would not stop.
  ASSERT_EQ(mkdir((directory + "/out.csv").c_str(), 0755), 0);
  SimProcess sim({});

  const ProgramRun run = runKelvor({sim.path(), "--csv", "out.csv"});

  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("kelvor: the CSV file out.csv cannot be created: ", 0), 0u) << run.err;
}

TEST_F(EndToEndTest, CommandLineErrorsExitTwo) {
  const ProgramRun noArgument = runKelvor({});
  EXPECT_EQ(noArgument.exitStatus, 2);
  EXPECT_EQ(noArgument.out, "kelvor.exe <COM-NR>\r\n");

  // "7a" starts with a digit but must not be taken as port 7.
  const ProgramRun notANumber = runKelvor({"7a"});
  EXPECT_EQ(notANumber.exitStatus, 2);
  EXPECT_EQ(notANumber.out, "Port must be a number\r\n");
}

TEST_F(EndToEndTest, APortHeldByAnotherProgramIsRefused) {
  SimProcess sim({});
  // `held` has to stay open until kelvor has ended: the port is refused only while this process
  // has it.
  OpenResult held = openSerialPort(sim.path());
  ASSERT_EQ(held.failure, OpenResult::Failure::None);

  const ProgramRun run = runKelvor({sim.path()});

  EXPECT_EQ(run.exitStatus, 1);
  // This message ends in a bare LF, unlike "Can't connect to device." and its CR LF. The
  // comparison is exact, so the difference must stay.
  EXPECT_EQ(run.out, "Can't open port.\n");
  EXPECT_NE(run.err.find("another program holds the port"), std::string::npos) << run.err;
}

TEST_F(EndToEndTest, AMissingPortIsReportedWithTheReason) {
  const ProgramRun run = runKelvor({"/dev/kelvor-no-such-port"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Can't open port.\n");
  EXPECT_NE(run.err.find("/dev/kelvor-no-such-port"), std::string::npos) << run.err;
}

TEST_F(EndToEndTest, DataFileThatCannotBeCreatedStopsTheRun) {
  // A folder takes the data file's name. Unlike a CSV file that cannot be created, this shows only
  // after the instrument has answered: the model line is already on the console, and the status is
  // 1 instead of 2.
  ASSERT_EQ(mkdir(dataFile().c_str(), 0755), 0);
  SimProcess sim({});

  const ProgramRun run = runKelvor({sim.path()});

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "Model / Version: SOLA-KORA / M2.04\r\nCan't create data file kelvor_out.kora.\r\n");
  EXPECT_NE(run.err.find("kelvor_out.kora"), std::string::npos);
}

TEST_F(EndToEndTest, FailingWriteStopsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  // On Linux /dev/full can be opened, but each write to it fails for lack of space. The link
  // therefore lets the data file be opened, and the failure comes with the first data that reaches
  // it.
  ASSERT_EQ(symlink("/dev/full", dataFile().c_str()), 0);
  SimProcess sim({"--count", "5"});

  const ProgramRun run = runKelvor({sim.path()});

  EXPECT_EQ(run.exitStatus, 1);
  // The message follows the total directly, with no dataset line in between: the run must stop
  // before it prints a dataset that it could not write.
  const std::string ending = "Total number of memory datasets: 5\r\n"
                             "Can't write data file kelvor_out.kora.\r\n";
  // Without this check a shorter output would make the subtraction below wrap around, and substr
  // would throw instead of the test failing with a message.
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
}

TEST_F(EndToEndTest, InstrumentHangingUpMidWalkStopsPromptlyKeepingEveryLine) {
  // The line goes dead after three of 40 datasets. The three must be on the console and in the
  // file, whose line count is then 3 + 3.
  SimProcess sim({"--count", "40", "--hang-up-after", "3"});

  // steady_clock does not jump when the system's time is set, so the limit below measures the run
  // alone.
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = runKelvor({sim.path()});
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.exitStatus, 1);
  const std::string ending = "Connection to device lost.\r\n";
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
  EXPECT_NE(run.out.find("Dataset 3:"), std::string::npos);
  const std::string file = readFile(dataFile());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 3);
  // Not 37 more requests of 2 s each: well under a minute.
  EXPECT_LT(elapsed, std::chrono::seconds(30));
}

TEST_F(EndToEndTest, SilentInstrumentGetsSixAttemptsAndTheOldFileStays) {
  {
    // Stands for the data file of an earlier run. The new run may move or replace it only once an
    // instrument has answered, which does not happen here.
    FILE* earlier = fopen(dataFile().c_str(), "wb");
    ASSERT_NE(earlier, nullptr);
    fputs("earlier run\r\n", earlier);
    fclose(earlier);
  }
  SimProcess sim({"--silent"});

  // One attempt takes 500 + 300 + 550 = 1350 ms, so six take 8100 ms. The lower limit of 8000 ms
  // leaves a little room, yet five attempts, at 6750 ms, would fall short of it.
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = runKelvor({sim.path()});
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "Can't connect to device.\r\n");
  EXPECT_EQ(readFile(dataFile()), "earlier run\r\n");
  // access gives 0 for a file that exists, so anything else means that there is no .bak.
  EXPECT_NE(access((dataFile() + ".bak").c_str(), F_OK), 0) << "no .bak";
  // Six attempts of 500 ms pause, 300 ms of paced sending and 550 ms of reads.
  EXPECT_GE(elapsed, std::chrono::milliseconds(8000));
}

// The commands a run sent, as the instrument assembles them from the "sent"
// lines of its trace.
std::vector<std::string> commandsInTrace(const std::string& trace) {
  std::vector<std::string> commands;
  std::string pending;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string time, event, hex;
    // A line counts only if it has all three fields and its event is "sent". Received bytes and
    // other events are passed over.
    if (!(fields >> time >> event >> hex) || event != "sent") continue;
    // The third field is one byte in hex, such as "6f" for 'o'.
    const char byte = static_cast<char>(std::stoi(hex, nullptr, 16));
    if (std::optional<std::string> command = sim::takeCommandByte(pending, byte)) {
      commands.push_back(*command);
    }
  }
  return commands;
}

// The ring-status and dataset requests of the trace at `path`, in order.
std::vector<std::string> blockRequestsInTrace(const std::string& path) {
  std::vector<std::string> requests;
  for (const std::string& command : commandsInTrace(readFile(path))) {
    // Both kinds start with "ob": "ob4000" asks for the ring status, "ob40" for slot 40.
    if (command.rfind("ob", 0) == 0) requests.push_back(command);
  }
  return requests;
}

TEST_F(EndToEndTest, NewOnlyTakesTheNewDatasetsAndNoticesAnotherUnit) {
  const std::string archiveDir = directory + "/archive";
  // The three runs share the archive, which is what links them, and the trace file. The trace is
  // read after the second run and must hold that run's requests alone.
  const std::vector<std::string> newOnly{"--new-only", "--archive-dir", archiveDir, "--trace",
                                         directory + "/trace.txt"};
  // Each call has a simulator of its own that ends with the call. To kelvor this is an instrument
  // plugged in anew, perhaps on another port, so only the archive can tell it what is already
  // there.
  const auto download = [&](const std::vector<std::string>& simArgs) {
    SimProcess sim(simArgs);
    std::vector<std::string> args{sim.path()};
    args.insert(args.end(), newOnly.begin(), newOnly.end());
    return runKelvor(args);
  };

  const ProgramRun first = download({"--count", "40"});
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.err,
            "kelvor: downloading every dataset: no earlier download of this model and version is "
            "in the archive\n");
  EXPECT_NE(first.out.find("Total number of memory datasets: 40\r\n"), std::string::npos);

  // The same unit with five more datasets: slots 1 to 40 hold what the first run archived.
  const ProgramRun second = download({"--count", "45"});
  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.err.rfind("kelvor: unit SOLA-KORA-1: 5 new datasets since the last download\n",
                             0),
            0U)
      << second.err;
  const std::vector<std::string> requests = blockRequestsInTrace(directory + "/trace.txt");
  // Slot 40 is asked for again to compare it with the archive. It matches, so only 41 to 45
  // follow; slot 40 itself must not appear on the console, as the next check shows.
  EXPECT_EQ(requests,
            (std::vector<std::string>{"ob4000", "ob40", "ob41", "ob42", "ob43", "ob44", "ob45"}))
      << "the ring status, the check of the unit's newest archived slot, the new slots";
  EXPECT_EQ(second.out.find("Dataset 40:"), std::string::npos);
  EXPECT_NE(second.out.find("Total number of memory datasets: 5\r\nDataset 41: "),
            std::string::npos);
  const std::string file = readFile(dataFile());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 5);
  EXPECT_NE(file.find(";F;41;"), std::string::npos);
  EXPECT_NE(file.find(";F;45;"), std::string::npos);

  // Another seed makes another unit with just as many datasets. The count alone would suggest that
  // nothing is new; only the content of slot 45 gives the other unit away, and all 45 are
  // downloaded.
  const ProgramRun otherUnit = download({"--count", "45", "--seed", "2"});
  EXPECT_EQ(otherUnit.exitStatus, 0) << otherUnit.err;
  EXPECT_EQ(otherUnit.err.rfind("kelvor: downloading every dataset: slot 45 does not hold the "
                                "newest dataset of unit SOLA-KORA-1 (its memory was cleared, or "
                                "this is another unit)\n",
                                0),
            0U)
      << otherUnit.err;
  EXPECT_NE(otherUnit.out.find("Total number of memory datasets: 45\r\n"), std::string::npos);
  const std::string otherFile = readFile(dataFile());
  EXPECT_EQ(std::count(otherFile.begin(), otherFile.end(), '\n'), 3 + 45);
  // The other unit gets an archive file of its own, so its datasets do not mix with those of the
  // first.
  EXPECT_TRUE(std::filesystem::exists(archiveDir + "/SOLA-KORA-2.kelvor-archive"));
}

// The data file of each --new-only run holds its new datasets only, and its
// .bak the run's before; the archive holds them all.
TEST_F(EndToEndTest, ThreeNewOnlyRunsIntoTheDefaultFileLoseNothing) {
  const std::string archiveDir = directory + "/archive";
  // Each run adds datasets to the same unit: 1 to 20, then 21 to 25, then 26 to 30. The default
  // data file is replaced each time, so after the third run 1 to 20 are in neither it nor its
  // .bak, only in the archive.
  for (const char* count : {"20", "25", "30"}) {
    SimProcess sim({"--count", count, "--latency-ms", "1"});
    const ProgramRun run = runKelvor({sim.path(), "--new-only", "--archive-dir", archiveDir});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  const std::string file = readFile(dataFile());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + 5) << "datasets 26 to 30 only";

  const ProgramRun exported =
      runProgram({EXPORT, "--archive-dir", archiveDir, "--csv", "-"}, directory, 60);
  EXPECT_EQ(exported.exitStatus, 0) << exported.err;
  std::istringstream rows(exported.out);
  std::vector<int> datasets;
  std::string row;
  // The header has to be taken off first, as stoi would throw on its "dataset". In the rows the
  // number follows the first comma, and stoi stops at the next one:
  // "2021-06-23T14:05:09,17,SOLA-KORA" gives 17.
  std::getline(rows, row);  // the header
  while (std::getline(rows, row)) datasets.push_back(std::stoi(row.substr(row.find(',') + 1)));
  // The numbers 1 to 30 in order. Comparing whole lists catches a missing dataset, one given twice
  // and a wrong order alike.
  std::vector<int> everyDataset(30);
  for (int i = 0; i < 30; ++i) everyDataset[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(datasets, everyDataset);
}

// A slot that stays corrupt however often it is asked for: each --new-only
// run keeps the earlier data file, counts no slot as retried, archives
// every bad reply and says what the archive still lacks.
TEST_F(EndToEndTest, ASlotAlwaysCorruptNeverEmptiesTheDataFile) {
  const std::string archiveDir = directory + "/archive";
  {
    // Six good datasets make the earlier data file and the archive that the faulty slot 7 is to be
    // added to.
    SimProcess sim({"--count", "6", "--latency-ms", "1"});
    ASSERT_EQ(runKelvor({sim.path(), "--archive-dir", archiveDir}).exitStatus, 0);
  }
  const std::string earlier = readFile(dataFile());
  // The second round must go like the first: the bad replies archived in round one may not make
  // slot 7 count as held.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    SimProcess sim({"--count", "7", "--slot-fault", "7:corrupt", "--latency-ms", "1"});
    const ProgramRun run = runKelvor(
        {sim.path(), "--new-only", "--retries", "2", "--progress", "--archive-dir", archiveDir});
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    // With slot 7 corrupt there is no good dataset to write. A new file would be empty and push
    // the earlier one into .bak, so kelvor has to leave both names alone.
    EXPECT_EQ(readFile(dataFile()), earlier);
    EXPECT_FALSE(std::filesystem::exists(dataFile() + ".bak"));
    EXPECT_NE(run.err.find("kelvor: no good dataset to add: kelvor_out.kora is left as it was\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("kelvor: kelvor_out.kora is left as it was\n"), std::string::npos)
        << run.err;
    // A slot counts as saved by a retry only if a later reply is good, and here none is.
    EXPECT_EQ(run.err.find("second request"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("kelvor: the archive of unit SOLA-KORA-1 still lacks 1 dataset of "
                           "the memory; 'kelvor --new-only "),
              std::string::npos)
        << run.err;
  }
  const std::string archive = readFile(archiveDir + "/SOLA-KORA-1.kelvor-archive");
  std::size_t badReplies = 0;
  for (std::size_t at = archive.find("\nbad-reply "); at != std::string::npos;
       at = archive.find("\nbad-reply ", at + 1)) {
    // The search for " slot=" starts at the entry's own position, so it finds the field of this
    // entry. Each entry must name slot 7 and the failed checks.
    const std::string why = " slot=7 why=failed-checks ";
    EXPECT_EQ(archive.compare(archive.find(" slot=", at), why.size(), why), 0);
    ++badReplies;
  }
  // With --retries 2 the slot is asked for three times in a run, once and two times more, and each
  // bad reply is kept. Two runs make six.
  EXPECT_EQ(badReplies, 2u * 3u) << archive;
  const ProgramRun exported =
      runProgram({EXPORT, "--archive-dir", archiveDir, "--kora", "-"}, directory, 60);
  EXPECT_EQ(exported.exitStatus, 0) << exported.err;
  EXPECT_EQ(exported.out, earlier) << "the bad replies are no datasets";
}

// A download cut by a lost line is taken up where it stopped.
TEST_F(EndToEndTest, AnInterruptedDownloadResumes) {
  const std::string archiveDir = directory + "/archive";
  const std::string trace = directory + "/trace.txt";
  {
    // The line is lost after five of the twelve datasets. kelvor ends with status 1, but those
    // five must already be in the archive for the next run to build on.
    SimProcess sim({"--count", "12", "--hang-up-after", "5", "--latency-ms", "1"});
    EXPECT_EQ(runKelvor({sim.path(), "--new-only", "--archive-dir", archiveDir}).exitStatus, 1);
  }
  SimProcess sim({"--count", "12", "--latency-ms", "1"});
  const ProgramRun resumed =
      runKelvor({sim.path(), "--new-only", "--archive-dir", archiveDir, "--trace", trace});
  EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
  // 12 - 5 = 7 datasets are left.
  EXPECT_EQ(resumed.err.rfind("kelvor: unit SOLA-KORA-1: 7 new datasets since the last download\n",
                              0),
            0u)
      << resumed.err;
  const std::vector<std::string> requests = blockRequestsInTrace(trace);
  // Slot 5 is asked for once more, as the check of the newest archived one; then the download goes
  // on at 6. Slots 1 to 4 are not requested again.
  EXPECT_EQ(requests, (std::vector<std::string>{"ob4000", "ob5", "ob6", "ob7", "ob8", "ob9",
                                                "ob10", "ob11", "ob12"}));
}

// Standard error on a terminal: the status line is drawn in place, the
// summary follows, and standard output is what it always was.
TEST_F(EndToEndTest, ProgressAndSummaryOnATerminal) {
  // One corrupt slot of twelve gives the summary something to count, 11 good and 1 corrupt, and
  // makes the status 3 in both runs.
  SimProcess sim({"--count", "12", "--slot-fault", "5:corrupt"});
  ASSERT_FALSE(sim.path().empty());
  const ProgramRun piped = runKelvor({sim.path()});
  ASSERT_EQ(piped.exitStatus, 3) << piped.err;
  EXPECT_EQ(piped.err.find("datasets ("), std::string::npos) << "no progress into a pipe";

  // The name differs from the first run's, so that this run does not replace the file it is
  // compared with below.
  const ProgramRun run = runKelvor({"-o", "second.kora", sim.path()}, 120, ErrorOutput::Terminal);

  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.out, piped.out);
  EXPECT_EQ(readFile(directory + "/second.kora"), readFile(dataFile()));
  EXPECT_NE(run.err.find("\rkelvor: 12/12 datasets (100 %), "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("kelvor: 12 datasets requested: 11 good, 0 passed over, 1 corrupt"),
            std::string::npos)
      << run.err;
  // The range runs from the first dataset to the last and may have gaps: slot 5 is missing from
  // the 11.
  EXPECT_NE(run.err.find("kelvor: second.kora holds 11 datasets, 1 to 12"), std::string::npos);
}

// What the status line drew on a terminal from byte `from` of its standard
// error on: each text that follows a "\r" up to the next "\r" or line end,
// spaces included; empty ones left out.
std::vector<std::string> statusDrawings(const std::string& err, std::size_t from) {
  std::vector<std::string> drawings;
  for (std::size_t at = err.find('\r', from); at != std::string::npos; at = err.find('\r', at)) {
    // Without a further "\r" or line end, find_first_of gives npos, and min turns it into the end
    // of the text. `at` then moves to `end`, where a "\r" starts the next drawing: "\rab\rcd\n"
    // gives "ab" and "cd".
    const std::size_t end = std::min(err.find_first_of("\r\n", at + 1), err.size());
    if (end > at + 1) drawings.push_back(err.substr(at + 1, end - at - 1));
    at = end;
  }
  return drawings;
}

// A terminal window made narrower mid-run: from its next drawing on, the
// status line fits the new width, less its last column, with every word and
// figure whole; the download is the same as into a pipe.
TEST_F(EndToEndTest, TheStatusLineFollowsATerminalMadeNarrower) {
  constexpr int NARROW = 40;
  SimProcess sim({"--count", "30"});
  ASSERT_FALSE(sim.path().empty());
  const ProgramRun piped = runKelvor({sim.path()});
  ASSERT_EQ(piped.exitStatus, 0) << piped.err;

  RunningProgram kelvor({KELVOR, "-o", "resized.kora", sim.path()}, directory,
                        ErrorOutput::Terminal);
  // Waits for the first drawing, so that the resize comes in the middle of the run. The text
  // waited for is already longer than 40 characters, which shows that the line started out wide.
  ASSERT_TRUE(kelvor.waitUntil(
      [&] { return kelvor.errorsSoFar().find("\rkelvor: 0/30 datasets (0 %), 0:00 elapsed, about ") !=
                   std::string::npos; },
      60))
      << kelvor.errorsSoFar();
  // Noted before the resize, so that no narrow drawing can be missed. A wide one may still follow
  // this position, and the search for the first narrow drawing below skips it.
  const std::size_t resizedAt = kelvor.errorsSoFar().size();
  ASSERT_TRUE(kelvor.resizeErrorTerminal(NARROW));
  const ProgramRun run = kelvor.finish(120);

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, piped.out);
  EXPECT_EQ(readFile(directory + "/resized.kora"), readFile(dataFile()));
  const std::vector<std::string> drawings = statusDrawings(run.err, resizedAt);
  // Drawings of spaces alone do not count as the first narrow one: they only clear the line.
  const auto firstNarrow = std::find_if(drawings.begin(), drawings.end(), [](const std::string& d) {
    return d.size() < NARROW && d.find_first_not_of(' ') != std::string::npos;
  });
  ASSERT_NE(firstNarrow, drawings.end()) << run.err;
  // The parts in brackets with a question mark may be left out to save room, but only as a whole.
  // "12/30 (40 %), 0:07 left" fits the pattern; a line cut in the middle of a word or figure does
  // not.
  const std::regex wholeForm(
      R"((kelvor: )?\d+/30( datasets)? \(\d+ %\)(, \d+:\d\d elapsed)?(, (about )?\d+:\d\d left)? *)");
  for (auto drawing = firstNarrow; drawing != drawings.end(); ++drawing) {
    EXPECT_LT(drawing->size(), NARROW) << *drawing;
    if (drawing->find_first_not_of(' ') == std::string::npos) continue;  // cleared
    EXPECT_TRUE(std::regex_match(*drawing, wholeForm)) << '"' << *drawing << '"';
  }
  // The last drawing must show the end of the download, and in the short form: at this width the
  // word "datasets" has to be gone.
  EXPECT_NE(drawings.back().find("30/30 (100 %), "), std::string::npos) << drawings.back();
}

// Options anywhere, unknown options and a missing port, as a user types them.
TEST_F(EndToEndTest, CommandLineMistakesAreExplained) {
  // No simulator is needed, as the port is not opened in any of these cases. With a port given, as
  // in the second case, standard output stays empty; without one it has the line about the port
  // number too.
  const struct {
    std::vector<std::string> args;
    const char* out;
    const char* err;
  } cases[] = {
      {{"-V"}, "Port must be a number\r\n", "unknown option '-V'; 'kelvor --help' lists the options"},
      {{"3", "--verbose"}, "", "unknown option '--verbose'"},
      {{"--trace=t.txt"}, "Port must be a number\r\n", "no PORT given"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runKelvor(c.args);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // --help wins although a port is given as well, and the status is 0.
  const ProgramRun help = runKelvor({"3", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("Usage: kelvor"), std::string::npos);
  // The third case named a trace file but no port. The mistake must be found before the file is
  // created.
  EXPECT_FALSE(std::filesystem::exists(directory + "/t.txt"));
}

// kelvor 1 on a machine whose /dev/ttyS0 answers nothing, or a regular file:
// standard error says which device and what to check.
TEST_F(EndToEndTest, NoAnswerAndNoSerialPortAreExplained) {
  SimProcess silent({"--silent"});
  ASSERT_FALSE(silent.path().empty());
  const ProgramRun run = runKelvor({silent.path()});
  EXPECT_EQ(run.out, "Can't connect to device.\r\n");
  // The message must name the device as it was given, so that a user with several ports knows
  // which one to look at.
  EXPECT_NE(run.err.find("no instrument answered on " + silent.path()), std::string::npos);
  EXPECT_NE(run.err.find("switched on"), std::string::npos);

  // An empty regular file can be opened like a device, so kelvor has to look at what kind of file
  // it is to explain the failure.
  const std::string regular = directory + "/not-a-port";
  std::FILE* file = std::fopen(regular.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const ProgramRun notAPort = runKelvor({regular});
  EXPECT_EQ(notAPort.exitStatus, 1);
  EXPECT_NE(notAPort.err.find("a regular file, not a serial port"), std::string::npos)
      << notAPort.err;
}

TEST_F(EndToEndTest, ASecondRunKeepsTheFirstRunsDataFileAsBak) {
  // One simulator serves both runs, so the second finds the same memory and must give the same
  // console text.
  SimProcess sim(workedExampleSimArgs("sola"));
  ASSERT_FALSE(sim.path().empty());
  const ProgramRun first = runKelvor({sim.path()});
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const std::string firstFile = readFile(dataFile());
  ASSERT_NE(firstFile, "");

  const ProgramRun second = runKelvor({sim.path()});

  EXPECT_EQ(second.exitStatus, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  // All of standard error is compared: the note on the .bak is the only difference between the
  // runs.
  EXPECT_EQ(second.err, "kelvor: kept the earlier data file as kelvor_out.kora.bak\n");
  EXPECT_EQ(readFile(dataFile() + ".bak"), firstFile);
  EXPECT_EQ(readFile(dataFile()), firstFile);
}

// The console is a view, the data file the product: a reader of standard
// output that goes away after a few bytes (`kelvor 3 | head -c 10`) costs
// the console lines, not the download.
TEST_F(EndToEndTest, AConsoleThatGoesAwayDoesNotStopTheDownload) {
  constexpr int DATASETS = 12;
  SimProcess sim({"--count", std::to_string(DATASETS)});
  ASSERT_FALSE(sim.path().empty());
  RunningProgram kelvor({KELVOR, sim.path()}, directory);
  // Waits until kelvor has printed something, so that its output is closed during the run and not
  // before it has begun.
  ASSERT_TRUE(kelvor.waitUntil([&] { return kelvor.outputSoFar().size() >= 10; }, 60));

  kelvor.closeStandardOutput();
  const ProgramRun run = kelvor.finish(120);

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::string file = readFile(dataFile());
  // The three lines ahead of the datasets and all twelve datasets: those that came after the
  // console was gone are in the file as well.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 + DATASETS) << file;
  EXPECT_NE(file.find(";F;" + std::to_string(DATASETS) + ";"), std::string::npos);
  // Each console line after the closing fails, but that may be said only once.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one note: " << run.err;
}

}  // namespace
}  // namespace kelvor::testing
