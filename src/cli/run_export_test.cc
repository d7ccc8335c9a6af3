/*
 * Runs the export command in-process on command lines built by the tests, and checks its exit
 * status, its messages and the files it leaves. A test writes data files, archives or field sheets
 * into a scratch directory, opens an output capture where messages matter, runs the command and
 * compares the outputs as text. The second fixture replaces the environment lookup so that the
 * per-user data folder lies in the scratch directory; the third builds on it with equally named
 * units in separate folders. The input lines and expected CSV rows declared first are shared by
 * many tests and must be changed together. An output left by an earlier run is kept as a ".bak"
 * with a message, so loops that compare the messages exactly remove it first.
 */
#include "cli/run_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/print_message.h"
#include "instrument/models.h"
#include "sim/instrument_model.h"
#include "archive/archive_format.h"
#include "archive/data_folder.h"
#include "archive/unit_identity.h"
#include "support/archive_samples.h"
#include "support/scratch_directory.h"
#include "support/tzif_samples.h"

namespace kelvor {
namespace {

namespace fs = std::filesystem;

const ByteText HEADER_SOLA =
    "2021-06-23;14:05:09.000;V;TQ1179;Tessaron (rev 1179) data file\r\n"
    "2021-06-23;14:05:09.000;D;1;c0e0;Device: SOLA-KORA;\"\";\r\n"
    "2021-06-23;14:05:09.000;SCHS;\"Chart start\"\r\n";
// Four datasets in time order, numbered 16 to 19 over three days. The tests of --since and --until
// rely on 16 lying on the 22nd, 17 and 18 on the 23rd, and 19 on the 24th.
const ByteText LINE_16 = "2021-06-22;09:30:00.000;F;16;1;A;300;900;100;-;-;20.1;0.84;-\r\n";
const ByteText LINE_17 = "2021-06-23;14:05:09.000;F;17;1;A;412;893;520;-;-;24.3;0.84;-\r\n";
const ByteText LINE_18 = "2021-06-23;14:07:41.000;F;18;1;B;398;1020;1250;-;-;24.8;0.84;-\r\n";
const ByteText LINE_19 = "2021-06-24;08:00:00.000;F;19;1;C;0;0;10;-;-;18.0;0.84;-\r\n";

const ByteText CSV_HEADER =
    "datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR,qc,kind,curve_id,step\r\n";
// Y_II is (Fm' - F) / Fm' and rETR is Y_II * PAR * 0.84 * 0.5. Here (900 - 300) / 900 gives
// 0.6667, and 0.6667 * 100 * 0.42 gives 28.0. The depth, qc, curve_id and step fields stay empty
// for a plain data file's dataset that belongs to no light curve.
const ByteText ROW_16 = "2021-06-22T09:30:00,16,SOLA-KORA,A,300,900,100,20.1,,0.6667,28.0,,light,,\r\n";
const ByteText ROW_17 = "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,,light,,\r\n";
const ByteText ROW_18 = "2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,,light,,\r\n";
// F and Fm' are both 0, so no yield can be formed: Y_II and rETR are empty rather than 0, and the
// qc column says why. The row itself is kept in the table.
const ByteText ROW_19 = "2021-06-24T08:00:00,19,SOLA-KORA,C,0,0,10,18.0,,,,fm_not_above_f,light,,\r\n";

class RunExport : public testing::ScratchDirectoryTest {
 protected:
  // Binary mode keeps the CR LF line ends as given on every platform. The stream is a temporary,
  // so the file is closed at the end of the statement and complete before a run reads it.
  void write(const char* name, const ByteText& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  ByteText read(const char* name) const { return contentOf(path(name)); }
  // Puts the program's name first, as runExport expects, and leaves the environment at its
  // default. The tests of this fixture therefore name their input files, so that the result does
  // not depend on the archive folder of the user who runs them.
  int run(std::vector<ByteText> words) {
    words.insert(words.begin(), "kelvor-export");
    return runExport(words);
  }
};

TEST_F(RunExport, OverlappingDownloadsGiveEachDatasetOnceInTimeOrder) {
  // The later file is given first and both hold datasets 17 and 18. The expected table has four
  // rows from 16 to 19, so the order comes from the datasets' times and not from the command line,
  // and the six input lines lose their two duplicates.
  write("later.kora", HEADER_SOLA + LINE_17 + LINE_18 + LINE_19);
  write("earlier.kora", HEADER_SOLA + LINE_16 + LINE_17 + LINE_18);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), "--svg", path("out.svg"), path("later.kora"),
                 path("earlier.kora")}),
            0);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_16 + ROW_17 + ROW_18 + ROW_19);
  // The closing tag shows that the plot was written to its end; its drawing is not compared here.
  EXPECT_NE(read("out.svg").find("</svg>"), ByteText::npos);
  EXPECT_EQ(capture.diagnostics(), "");
}

TEST_F(RunExport, AbsorptanceSetsTheFactorOfRelativeEtr) {
  write("a.kora", HEADER_SOLA + LINE_17);
  ScopedOutputCapture capture;
  // The factor replaces the default 0.84: for dataset 17, 481 / 893 * 520 * 1 * 0.5 gives 140.0
  // where ROW_17 has 117.6. Y_II does not depend on it and stays 0.5386. The option is also given
  // here in its form with an equals sign.
  EXPECT_EQ(run({"--absorptance=1", "--csv", path("out.csv"), path("a.kora")}), 0);
  EXPECT_EQ(read("out.csv"),
            CSV_HEADER + "2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,140.0,,light,,\r\n");
}

TEST_F(RunExport, UnreadableLinesAreNamedSkippedAndGiveStatusThree) {
  write("a.kora", HEADER_SOLA + LINE_17 + "2021-06-23;14:06:00.000;F;99;1;A;x\r\n" + LINE_18);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), path("a.kora")}), 3);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_17 + ROW_18);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: " + path("a.kora") +
                ":5: line skipped: F, Fm' or PAR is not a number 0..65535\n");
}

TEST_F(RunExport, AFileOfAnotherKindIsOneLineAndStatusTwoWithNothingWritten) {
  write("a.kora", HEADER_SOLA + LINE_17);
  // A CSV table made by this very command is the likely mix-up. None of its lines has the form of
  // a data file, so it gets one message in place of one for each line, and the readable a.kora
  // beside it does not save the run: the status is 2 and no table appears.
  write("table.csv", CSV_HEADER + ROW_17 + ROW_18);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), path("a.kora"), path("table.csv")}), 2);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: " + path("table.csv") +
                " is not a data file: no line of it has a data file's form (date;time;V, D, SCHS "
                "or F); give a .kora file that kelvor wrote\n");
  EXPECT_FALSE(fs::exists(path("out.csv")));
}

TEST_F(RunExport, AFileThatCannotBeReadGivesStatusOneAfterTheOthers) {
  // This file also has an unreadable line, which alone would give status 3. With missing.kora on
  // the same command line the status must be 1, so a file that cannot be read outranks skipped
  // lines, while both are still reported.
  write("a.kora", HEADER_SOLA + LINE_17 + "bad\r\n");
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), path("missing.kora"), path("a.kora")}), 1);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_17);
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  // The rest of the message is the system's own reason, whose wording differs between platforms.
  EXPECT_EQ(capture.diagnostics().rfind("kelvor-export: can't read " + path("missing.kora") + ": ",
                                        0),
            0u)
      << capture.diagnostics();
  EXPECT_NE(capture.diagnostics().find(":5: line skipped"), ByteText::npos);
}

TEST_F(RunExport, OutputThatCannotBeWrittenGivesStatusOne) {
  // On Linux /dev/full can be opened but every write to it fails for want of space. The failure
  // thus comes after the check that outputs can be created, while writing, which is the case that
  // gives status 1 and not 2. The CSV file named after it must still be written in full.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  write("a.kora", HEADER_SOLA + LINE_17);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--svg", "/dev/full", "--csv", path("out.csv"), path("a.kora")}), 1);
  EXPECT_EQ(read("out.csv"), CSV_HEADER + ROW_17);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: can't write SVG file /dev/full: No space left on device\n");
}

// Outputs that cannot be created are found before any input is read, and
// the check leaves no file behind.
TEST_F(RunExport, OutputThatCannotBeCreatedIsRefusedBeforeReading) {
  // The input is valid in every case, so the refusal can come only from the outputs. A directory
  // standing at the output's path and a folder that does not exist are the two ways used to make
  // creation fail.
  write("a.kora", HEADER_SOLA + LINE_17);
  fs::create_directory(path("taken"));
  const struct {
    std::vector<ByteText> words;
    ByteText refusal;
  } cases[] = {
      {{"--csv", path("out.csv"), "--svg", path("taken")}, "the SVG file " + path("taken")},
      {{"--csv", path("missing/out.csv")}, "the CSV file " + path("missing/out.csv")},
      {{"--csv", path("out.csv"), "--curves", path("missing/c.csv")},
       "the light curves' table " + path("missing/c.csv")},
      {{"--csv", path("out.csv"), "--curves-svg", path("taken")},
       "the light curves' plot " + path("taken")},
      {{"--csv", path("out.csv"), "--html", path("missing/r.html")},
       "the report " + path("missing/r.html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::vector<ByteText> words = c.words;
    words.push_back(path("a.kora"));
    ScopedOutputCapture capture;
    EXPECT_EQ(run(words), 2);
    EXPECT_EQ(capture.diagnostics().rfind("kelvor-export: " + c.refusal + " cannot be created: ", 0),
              0u)
        << capture.diagnostics();
    // In four of the five cases out.csv itself could be created and is named before the output
    // that fails. It must not be left behind, not even empty, by the check or by a run that is
    // then refused.
    EXPECT_FALSE(fs::exists(path("out.csv")));
  }
}

// A light curve of six steps, 20 s apart, the fourth without a yield
// (Fm' of 0), then a dataset of falling light that is no step of it.
const ByteText CURVE_LINES =
    "2021-06-23;10:00:00.000;F;1;1;A;200;1000;0;-;-;20.0;0.84;-\r\n"
    "2021-06-23;10:00:20.000;F;2;1;A;250;1000;50;-;-;20.0;0.84;-\r\n"
    "2021-06-23;10:00:40.000;F;3;1;A;320;1000;100;-;-;20.0;0.84;-\r\n"
    "2021-06-23;10:01:00.000;F;4;1;A;0;0;200;-;-;20.0;0.84;-\r\n"
    "2021-06-23;10:01:20.000;F;5;1;A;520;1000;400;-;-;20.0;0.84;-\r\n"
    "2021-06-23;10:01:40.000;F;6;1;A;700;1000;800;-;-;20.0;0.84;-\r\n"
    "2021-06-23;10:02:00.000;F;7;1;A;600;1000;100;-;-;20.0;0.84;-\r\n";

TEST_F(RunExport, LightCurvesFoundFittedTabledAndPlotted) {
  // The six rising steps have PAR 0, 50, 100, 200, 400 and 800. The seventh dataset falls back to
  // 100, which ends the curve, so it must come out as kind "light" with no curve_id and no step.
  write("curve.kora", HEADER_SOLA + CURVE_LINES);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({path("curve.kora"), "--curves", path("curves.csv"), "--curves-svg",
                 path("curves.svg"), "--html", path("report.html"), "--csv", path("datasets.csv")}),
            0);
  EXPECT_EQ(capture.diagnostics(), "");
  std::vector<ByteText> places;  // the datasets' last three columns
  std::istringstream datasetRows(read("datasets.csv"));
  for (std::string datasetRow; std::getline(datasetRows, datasetRow);) {
    // Walks back over three commas from the CR that getline leaves, then takes the text between
    // the third comma and the CR. A row ending in "light,," has adjacent commas; starting each
    // search one place before the last match keeps it from finding the same comma again.
    std::size_t at = datasetRow.size() - 1;  // the CR
    for (int column = 0; column < 3; ++column) at = datasetRow.rfind(',', at - 1);
    places.push_back(datasetRow.substr(at + 1, datasetRow.size() - at - 2));
  }
  // The fourth dataset has no yield but still counts as step 4. A change that dropped flagged
  // datasets before looking for curves would shift the numbers of the steps after it.
  EXPECT_EQ(places, (std::vector<ByteText>{"kind,curve_id,step", "curve,1,1", "curve,1,2",
                                           "curve,1,3", "curve,1,4", "curve,1,5", "curve,1,6",
                                           "light,,"}));
  const ByteText table = read("curves.csv");
  const std::size_t headerEnd = table.find("\r\n") + 2;
  EXPECT_EQ(table.substr(0, 45), "start,unit,steps,without_yield,par_min,par_ma");
  const ByteText row = table.substr(headerEnd);
  // Start, an empty unit because a data file names none, six steps, one of them without a yield,
  // and PAR from 0 to 800. The figures that depend on the fits are left out of the comparison.
  EXPECT_EQ(row.substr(0, 32), "2021-06-23T10:00:00,,6,1,0,800,,");
  EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 1);
  EXPECT_EQ(row.substr(row.size() - 4), ",1\r\n");  // its curve_id
  const ByteText svg = read("curves.svg");
  EXPECT_NE(svg.find("2021-06-23 10:00:00"), ByteText::npos);
  EXPECT_NE(svg.find("<polyline"), ByteText::npos);
  // The report carries the same curve, its datasets (the first six of the
  // table in time order), its steps, the fits and the kind of every dataset.
  const ByteText report = read("report.html");
  EXPECT_NE(report.find("\"curves\":[{\"unit\":\"\",\"start\":\"2021-06-23 10:00:00\","
                        "\"rows\":[0,1,2,3,4,5],\"best\":"),
            ByteText::npos);
  // Pairs of PAR and rETR in step order. At PAR 50 the yield is (1000 - 250) / 1000 = 0.75, and
  // 0.75 * 50 * 0.42 gives 15.8; at 400 it is 0.48, which gives 80.6. The step without a yield is
  // null, not 0, so that it cannot pass for a measured point.
  EXPECT_NE(report.find("\"steps\":[0,0,50,15.8,100,28.6,200,null,400,80.6,800,100.8]"),
            ByteText::npos);
  EXPECT_NE(report.find("\"kinds\":\"cccccc"), ByteText::npos);
  // The ampersand of the model's name must appear in the report as the six characters of a JSON
  // escape, not as the bare character; the doubled backslash here stands for the single one in the
  // file.
  EXPECT_NE(report.find("{\"model\":\"Jassby \\u0026 Platt\",\"parameters\":[[\"alpha\","),
            ByteText::npos);

  // Steps 40 s apart at the most: no curve, said on standard error.
  ScopedOutputCapture noCurve;
  // Neighbouring datasets are 20 s apart, so a limit of 19 parts each pair and no run reaches the
  // five steps required. Finding no curve is no failure: the status stays 0, the message explains
  // it, and the table is still written with its header alone.
  EXPECT_EQ(run({path("curve.kora"), "--curves", path("none.csv"), "--curve-gap", "19"}), 0);
  EXPECT_EQ(noCurve.diagnostics(),
            "kelvor-export: no light curve found (at least 5 datasets of one unit, PAR rising "
            "from each to the next, at most 19 s apart: see --curve-steps and --curve-gap)\n");
  const ByteText header = read("none.csv");
  EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 1);
}

TEST_F(RunExport, FieldSheetColumnsJoinTheRowsTheyClaim) {
  write("day.kora", HEADER_SOLA + LINE_16 + LINE_17 + LINE_18 + LINE_19);
  write("sheet.csv",
        "unit,from,to,first,last,site,note,extra\r\n"
        "day.kora,2021-06-23 14:00,2021-06-23 14:06,,,\"Reef, north\",\"said \"\"hi\"\"\",x\r\n"
        ",,,18,19,lagoon,,\r\n"
        "other.kora,2021-06-23 00:00,2021-06-24 00:00,,,nowhere,,\r\n"
        ",,,17,17,clash,,\r\n");
  ScopedOutputCapture capture;
  EXPECT_EQ(run({path("day.kora"), "--csv", path("out.csv"), "--sheet", path("sheet.csv")}), 0);
  const ByteText withoutEnd = CSV_HEADER.substr(0, CSV_HEADER.size() - 2);
  // Takes off the row's CR LF, appends the sheet's fields and puts the line end back. Each row
  // needs as many extra commas as the sheet has columns of its own, here three, even for dataset
  // 16, which no row claims.
  const auto extended = [](const ByteText& row, const char* fields) {
    return row.substr(0, row.size() - 2) + fields + "\r\n";
  };
  EXPECT_EQ(read("out.csv"), withoutEnd + ",site,note,extra\r\n" + extended(ROW_16, ",,,") +
                                 extended(ROW_17, ",\"Reef, north\",\"said \"\"hi\"\"\",x") +
                                 extended(ROW_18, ",lagoon,,") + extended(ROW_19, ",lagoon,,"));
  const ByteText sheet = path("sheet.csv");
  // A row that claims nothing and a second claim on the same dataset are both reported, yet the
  // status above is 0. The earlier row wins, so dataset 17 keeps "Reef, north" and "clash" does
  // not reach the table.
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: " + sheet + ":4: the row claims no dataset\n" +
                "kelvor-export: " + sheet + ":5: dataset 17 of day.kora is claimed by " + sheet +
                ":2 too, which wins\n");
  // The report carries each distinct row of values once, and each dataset's row.
  {
    ScopedOutputCapture quiet;
    EXPECT_EQ(run({path("day.kora"), "--html", path("report.html"), "--sheet", path("sheet.csv")}),
              0);
  }
  const ByteText report = read("report.html");
  // The list "of" has one entry for each dataset in time order, giving an index into "rows": null
  // for 16, 0 for 17, and 1 for both 18 and 19, which share the lagoon row stored once.
  EXPECT_NE(report.find("\"sheet\":{\"columns\":[\"site\",\"note\",\"extra\"],\"rows\":[[\"Reef, "
                        "north\",\"said \\\"hi\\\"\",\"x\"],[\"lagoon\",\"\",\"\"]],"
                        "\"of\":[null,0,1,1]}"),
            ByteText::npos);

  // A light curve takes the values of its first step.
  write("curve.kora", HEADER_SOLA + CURVE_LINES);
  // The interval spans one second from 10:00:00, so it holds the curve's first step and none of
  // the later ones. If the curve took its values from another step, the site would come out empty.
  // This sheet also ends its lines with LF alone.
  write("curve-sheet.csv", "from,to,site\n2021-06-23 10:00,2021-06-23 10:00:01,bay\n");
  EXPECT_EQ(run({path("curve.kora"), "--curves", path("curves.csv"), "--sheet",
                 path("curve-sheet.csv")}),
            0);
  const ByteText table = read("curves.csv");
  EXPECT_EQ(table.substr(table.find("\r\n") - 13, 15), "curve_id,site\r\n");
  EXPECT_EQ(table.substr(table.size() - 8), ",1,bay\r\n");
}

TEST_F(RunExport, DailySummariesBySampleAndDayWithTheSheetsColumns) {
  // One dataset in the dark at 05:00, then the light curve and the dataset after it around 10:00,
  // then two around noon. The second noon dataset has F equal to Fm', so it has no usable yield.
  write("day.kora", HEADER_SOLA +
                        "2021-06-23;05:00:00.000;F;8;1;A;200;1000;0;-;-;15.0;0.84;-\r\n" +
                        CURVE_LINES +
                        "2021-06-23;12:00:00.000;F;9;1;A;500;800;1000;-;-;25.0;0.84;-\r\n"
                        "2021-06-23;12:30:00.000;F;10;1;A;900;900;1200;-;-;25.0;0.84;-\r\n");
  // Sample b has two intervals on the same day, before and after that of sample a. They must be
  // gathered into one summary row, so the day gives two rows and not three.
  write("sheet.csv",
        "from,to,sample,site\n"
        "2021-06-23 09:00,2021-06-23 11:00,a,bay\n"
        "2021-06-23 00:00,2021-06-23 09:00,b,reef\n"
        "2021-06-23 11:00,2021-06-24 00:00,b,reef\n");
  EXPECT_EQ(run({path("day.kora"), "--daily", path("daily.csv"), "--sheet", path("sheet.csv"),
                 "--html", path("report.html")}),
            0);
  // The report holds the same table, figure for figure.
  const ByteText report = read("report.html");
  EXPECT_NE(report.find("Daily summaries"), ByteText::npos);
  EXPECT_NE(report.find("0.3750"), ByteText::npos);
  std::istringstream table(read("daily.csv"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(table, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0],
            "unit,sample,date,datasets,predawn_fv_fm,n_predawn,dusk_fv_fm,n_dusk,max_y_ii,"
            "n_light,midday_y_ii,n_midday,midday_depression,qm,max_retr,alpha,ek,retr_max,"
            "n_curves,minutes_above_ek,n_above_ek,npq_max,n_npq,site\r");
  // Sample a: the light curve, fitted, and one measurement in the light after
  // it; the step without a yield (flagged) is no dataset of the day.
  const ByteText sampleA = "day.kora,a,2021-06-23,6,,0,,0,0.4000,1,,0,,,16.8,0.";
  // The seven datasets from 10:00 on less the flagged one make 6. The largest yield is 0.4000 from
  // the single one outside the curve, (1000 - 600) / 1000, and its rETR is 0.4 * 100 * 0.42 =
  // 16.8. The comparison stops at the start of alpha, because the figures after it come from the
  // fit.
  EXPECT_EQ(rows[1].substr(0, sampleA.size()), sampleA);
  // One curve, no dataset for the time above Ek and none for NPQ. The dark-adapted Fm of 05:00
  // belongs to sample b, so sample a has no reference from which NPQ could be formed.
  EXPECT_EQ(rows[1].substr(rows[1].size() - 13), ",1,,0,,0,bay\r");
  // Sample b: its 12:30 dataset (Fm' not above F) is left out; Fm of 05:00.
  EXPECT_EQ(rows[2],
            "day.kora,b,2021-06-23,2,0.8000,1,,0,0.3750,1,0.3750,1,0.0000,,157.5,,,,0,,0,"
            "0.250,1,reef\r");
}

TEST_F(RunExport, ClockChecksAndTheSheetsTimeZoneGiveTheUtcMoment) {
  write("day.kora", HEADER_SOLA + LINE_16 + LINE_17 + LINE_18 + LINE_19);
  // The clock a minute behind; the zone of the 22nd and 23rd +10:00.
  write("sheet.csv",
        "from,to,clock_true,clock_shown,time_zone\n"
        "2021-06-22 00:00,2021-06-24 00:00,,,+10:00\n"
        ",,2021-06-23 14:06:09,2021-06-23 14:05:09,\n");
  EXPECT_EQ(run({path("day.kora"), "--csv", path("out.csv"), "--sheet", path("sheet.csv")}), 0);
  const auto extended = [](const ByteText& row, const char* fields) {
    return row.substr(0, row.size() - 2) + fields + "\r\n";
  };
  // For dataset 16, 09:30:00 plus 60 s is 09:31:00, and ten hours earlier is 23:31:00 on the day
  // before. Dataset 19 lies after the zone's interval: it gets the correction, which holds for
  // datasets before and after the check alike, but no UTC moment, because its zone is not known.
  EXPECT_EQ(read("out.csv"),
            CSV_HEADER.substr(0, CSV_HEADER.size() - 2) +
                ",clock_correction_s,utc,time_flag,time_zone\r\n" +
                extended(ROW_16, ",60.0,2021-06-21T23:31:00Z,,+10:00") +
                extended(ROW_17, ",60.0,2021-06-23T04:06:09Z,,+10:00") +
                extended(ROW_18, ",60.0,2021-06-23T04:08:41Z,,+10:00") +
                extended(ROW_19, ",60.0,,,"));

  // A zone that cannot be read stops before anything is written.
  write("bad-zone.csv", "first,last,time_zone\n16,17,+25:00\n");
  ScopedOutputCapture capture;
  EXPECT_EQ(run({path("day.kora"), "--csv", path("bad.csv"), "--sheet", path("bad-zone.csv")}),
            2);
  EXPECT_NE(capture.diagnostics().find(path("bad-zone.csv") + ":2: time_zone +25:00: "),
            ByteText::npos)
      << capture.diagnostics();
  EXPECT_FALSE(fs::exists(path("bad.csv")));
}

TEST_F(RunExport, AFieldSheetThatCannotBeUsedGivesStatusTwoWithNothingWritten) {
  write("day.kora", HEADER_SOLA + LINE_16);
  write("bad.csv", "unit,from,to\r\nA1,2021-06-23 10:00,2021-06-23 09:00\r\n");
  // The message about the reversed interval is compared up to its line end. For the missing sheet
  // the text after the colon is the system's, so the test looks no further than the path and the
  // colon.
  const struct {
    const char* sheet;
    const char* diagnostic;
  } cases[] = {
      {"bad.csv", ":2: from 2021-06-23 10:00 is not before to 2021-06-23 09:00; correct the "
                  "field sheet and run again\n"},
      {"missing.csv", ": "},
  };
  for (const auto& c : cases) {
    ScopedOutputCapture capture;
    EXPECT_EQ(run({path("day.kora"), "--csv", path("out.csv"), "--sheet", path(c.sheet)}), 2);
    EXPECT_NE(capture.diagnostics().find(path(c.sheet) + c.diagnostic), ByteText::npos)
        << capture.diagnostics();
    EXPECT_FALSE(fs::exists(path("out.csv")));
  }
}

TEST_F(RunExport, UnusableCommandLineGivesStatusTwo) {
  ScopedOutputCapture capture;
  // The data file named here was not written. The message speaks only of the outputs, which shows
  // that the command line is judged before an input is opened.
  EXPECT_EQ(run({path("a.kora")}), 2);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: nothing to write: give one or more of --csv, --svg, --kora, "
            "--curves, --curves-svg, --html and --daily OUT\n"
            "Try 'kelvor-export --help'.\n");
  EXPECT_EQ(capture.console(), "");
  EXPECT_FALSE(fs::exists(path("out.csv")));
}

// An export that replaces its outputs keeps each earlier one as ".bak".
TEST_F(RunExport, ReplacedOutputsAreKeptAsBak) {
  write("a.kora", HEADER_SOLA + LINE_16 + LINE_17);
  const struct {
    const char* option;
    const char* file;
    const char* name;
  } outputs[] = {
      {"--csv", "out.csv", "CSV file"},
      {"--svg", "out.svg", "SVG file"},
      {"--curves", "curves.csv", "light curves' table"},
      {"--curves-svg", "curves.svg", "light curves' plot"},
      {"--html", "out.html", "report"},
  };
  std::vector<ByteText> words = {path("a.kora")};
  // Gives each output option a file that already exists with known content. Afterwards that
  // content must be found under the full name with ".bak" added, such as out.csv.bak, and the file
  // itself must hold something new.
  for (const auto& output : outputs) {
    words.push_back(output.option);
    words.push_back(path(output.file));
    write(output.file, "earlier");
  }
  ScopedOutputCapture capture;
  EXPECT_EQ(run(words), 0);
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.file);
    const ByteText kept = path(output.file) + ".bak";
    EXPECT_EQ(contentOf(kept), "earlier");
    EXPECT_NE(read(output.file), "earlier");
    // Searches for the message instead of comparing the whole text, since one run gives a message
    // for each of the five outputs, and two datasets are too few for a light curve, which brings a
    // message of its own.
    EXPECT_NE(capture.diagnostics().find(
                  formatMessage("kelvor-export: kept the earlier %s as %s\n", output.name, kept)),
              ByteText::npos)
        << capture.diagnostics();
  }
}

TEST_F(RunExport, AnOutputNamedForAnotherFormatIsRefusedBeforeAnythingIsWritten) {
  write("a.kora", HEADER_SOLA + LINE_16);
  const struct {
    const char* option;
    const char* file;
    const char* format;
    const char* rightName;
  } cases[] = {
      {"--svg", "out.png", "SVG", "out.svg"},
      {"--csv", "out.svg", "CSV", "out.csv"},
      {"--curves", "out.html", "CSV", "out.csv"},
      {"--curves-svg", "out.JPG", "SVG", "out.svg"},
      {"--html", "out.csv", "HTML", "out.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScopedOutputCapture capture;
    // A valid --csv output comes before the wrongly named one. It must not appear either, which
    // shows that the names are checked before any output is begun.
    EXPECT_EQ(run({"--csv", path("ok.csv"), c.option, path(c.file), path("a.kora")}), 2);
    // Each name starts with the three letters "out", so what follows is the extension with its
    // dot. It is expected in the message as typed: ".JPG" keeps its capitals although it is
    // recognised whatever the case.
    const ByteText extension = ByteText(c.file).substr(3);
    EXPECT_EQ(
        capture.diagnostics(),
        formatMessage("kelvor-export: %s %s: the name ends in %s, but %s writes %s: name "
                      "the file %s, or convert it afterwards\n",
                      c.option, path(c.file), extension, c.option, c.format, path(c.rightName)));
    EXPECT_FALSE(fs::exists(path("ok.csv")));
    EXPECT_FALSE(fs::exists(path(c.file)));
  }
}

TEST_F(RunExport, AnOutputThatWouldOverwriteAnotherFileIsRefusedBeforeAnythingIsWritten) {
  write("monday.kora", HEADER_SOLA + LINE_16);
  write("friday.kora", HEADER_SOLA + LINE_17);
  write("plain", HEADER_SOLA + LINE_18);
  // Three rules are covered: an output may not carry a data file's extension in any case, may not
  // be one of the inputs, and may not be the same file as another output. "plain" and "out" have
  // no extension, so that the first rule does not hide the other two. Where two outputs clash, the
  // message's wording follows the kinds of output and not their order on the command line.
  const struct {
    std::vector<ByteText> words;
    ByteText message;
  } cases[] = {
      // --csv's OUT left out: the first data file would be emptied.
      {{"--csv", path("monday.kora"), path("friday.kora")},
       "the CSV file " + path("monday.kora") + " is named as a data file"},
      {{"--svg", path("FRIDAY.KORA"), path("friday.kora")},
       "the SVG file " + path("FRIDAY.KORA") + " is named as a data file"},
      {{"--csv", path("plain"), path("plain")},
       "the CSV file " + path("plain") + " is one of the data files to read"},
      {{"--csv", path("out"), "--svg", path("out"), path("friday.kora")},
       "the SVG file " + path("out") + " is the CSV file"},
      {{"--curves", path("plain"), path("plain")},
       "the light curves' table " + path("plain") + " is one of the data files to read"},
      {{"--curves-svg", path("out"), "--curves", path("out"), path("friday.kora")},
       "the light curves' plot " + path("out") + " is the light curves' table"},
      {{"--curves-svg", path("Curves.Kora"), path("friday.kora")},
       "the light curves' plot " + path("Curves.Kora") + " is named as a data file"},
      {{"--html", path("out"), "--csv", path("out"), path("friday.kora")},
       "the report " + path("out") + " is the CSV file"},
  };
  for (const auto& c : cases) {
    ScopedOutputCapture capture;
    EXPECT_EQ(run(c.words), 2);
    EXPECT_EQ(capture.diagnostics(), "kelvor-export: " + c.message + "; give it another name\n");
    // The inputs are compared in full after each case, since an output opened too early would
    // empty the data file it names.
    EXPECT_EQ(read("monday.kora"), HEADER_SOLA + LINE_16);
    EXPECT_EQ(read("friday.kora"), HEADER_SOLA + LINE_17);
    EXPECT_EQ(read("plain"), HEADER_SOLA + LINE_18);
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

// The instrument's wall time kept as it is; with its zone known, the moment
// in UTC, or, where the clock's change in spring or autumn leaves none or
// two, why not.
TEST_F(RunExport, TimeZoneGivesUtcAndFlagsTheHoursOfTheClockChange) {
  fs::create_directories(path("zones/Test"));
  // The rule in this zone moves the clock on from 02:00 to 03:00 on the last Sunday of March and
  // back from 03:00 to 02:00 on the last Sunday of October. In 2024 these are 31 March and 27
  // October, so 02:30 does not exist on the first day and comes twice on the second.
  write("zones/Test/Central", testing::tzifFile({}, {3600}, "CET-1CEST,M3.5.0,M10.5.0/3"));
  write("days.kora", HEADER_SOLA +
                         "2024-03-31;02:30:00.000;F;1;1;A;300;900;100;-;-;20.1;0.84;-\r\n"
                         "2024-07-01;12:00:00.000;F;2;1;A;300;900;100;-;-;20.1;0.84;-\r\n"
                         "2024-10-27;02:30:00.000;F;3;1;A;300;900;100;-;-;20.1;0.84;-\r\n");
  // TZDIR leads the search for zones to the scratch directory, so the result does not depend on
  // the zone files installed on the machine.
  const EnvironmentLookup environment = [this](const char* name) -> std::optional<ByteText> {
    if (ByteText(name) == "TZDIR") return path("zones");
    return std::nullopt;
  };
  const struct {
    const char* zone;
    const char* utcColumns[3];
  } cases[] = {
      {"Test/Central", {",,nonexistent", ",2024-07-01T10:00:00Z,", ",,ambiguous"}},
      {"-03:30", {",2024-03-31T06:00:00Z,", ",2024-07-01T15:30:00Z,", ",2024-10-27T06:00:00Z,"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    fs::remove(path("out.csv"));  // no earlier table to keep
    ScopedOutputCapture capture;
    EXPECT_EQ(runExport({"kelvor-export", "--csv", path("out.csv"), "--time-zone", c.zone,
                         path("days.kora")},
                        environment),
              0);
    // This must be empty in the second round too, which is why the table of the round before is
    // removed: a kept ".bak" would be reported here.
    EXPECT_EQ(capture.diagnostics(), "");
    std::istringstream rows(read("out.csv"));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, CSV_HEADER.substr(0, CSV_HEADER.size() - 2) + ",utc,time_flag\r");
    const char* const wallTimes[] = {"2024-03-31T02:30:00,", "2024-07-01T12:00:00,",
                                     "2024-10-27T02:30:00,"};
    for (std::size_t i = 0; i < 3; ++i) {
      const char* const utcColumns = c.utcColumns[i];
      std::getline(rows, row);
      EXPECT_EQ(row.substr(0, 20), wallTimes[i]);  // as the instrument wrote it
      const ByteText tail = ByteText(utcColumns) + "\r";
      EXPECT_EQ(row.substr(row.size() - tail.size()), tail);
    }
  }
  {
    // The report gives each dataset its offset to UTC and names the zone.
    ScopedOutputCapture quiet;
    EXPECT_EQ(runExport({"kelvor-export", "--html", path("report.html"), "--time-zone", "-03:30",
                         path("days.kora")},
                        environment),
              0);
  }
  const ByteText report = read("report.html");
  // Seconds to add to the wall time to reach UTC: 3 h 30 min is 12600, positive for a zone behind
  // UTC.
  EXPECT_NE(report.find("\"utc_offset\":[12600,12600,12600]"), ByteText::npos);
  EXPECT_NE(report.find("time zone -03:30"), ByteText::npos);
  ScopedOutputCapture unknown;
  EXPECT_EQ(runExport({"kelvor-export", "--csv", path("never.csv"), "--time-zone", "Test/Nowhere",
                       path("days.kora")},
                      environment),
            2);
  EXPECT_NE(unknown.diagnostics().find("a fixed offset such as +01:00"), ByteText::npos);
  EXPECT_FALSE(fs::exists(path("never.csv")));
}

const std::int64_t DAY_ONE = 1797439202;  // 2026-12-16T16:40:02Z
const ByteText CSV_HEADER_WITH_UNIT =
    "datetime,dataset,model,mark,F,Fm_prime,PAR,temperature_C,depth_m,Y_II,rETR,unit,qc,kind,curve_id,step\r\n";
const ByteText VASK_ROW_17 =
    "2021-06-23T14:05:09,17,VASK-KORA,A,412,893,520,19,-24.3,0.5386,117.6,VASK-KORA-1,,light,,\r\n";

// The row with `unit` before its qc column, the fourth from the end.
ByteText withUnit(const ByteText& row, const char* unit) {
  // Searching back from the end passes the commas before step, curve_id, kind and qc, so the text
  // is cut at the comma before qc. For ROW_17 the cut falls right after 117.6. An empty unit still
  // adds its comma, as needed for a data file's rows in a table that has the unit column.
  std::size_t qc = row.size();
  for (int column = 0; column < 4; ++column) qc = row.rfind(',', qc - 1);
  return row.substr(0, qc) + "," + unit + row.substr(qc);
}

ArchiveRecord archived(int fill, int place, const ByteText& reply) {
  // The slot comes from the reply's second byte. Going through unsigned char keeps values above
  // 127 from turning negative where char is signed.
  const int slot = static_cast<unsigned char>(reply[1]);
  // The time grows with fill and place, which keeps the records of one test apart: fill 1, place
  // 17 lies 77 s after DAY_ONE. Multiplying in 64 bits avoids an overflow of int.
  return {DAY_ONE + std::int64_t{60} * fill + place, fill, place, slot,
          testing::recordBytesOf(reply)};
}

// Archives in the per-user data folder of a system whose variables lead to
// the test's own directory.
class RunExportOfArchives : public testing::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    ByteText problem;
    // The folder is found by the same rule and lookup that the command is given, so both agree on
    // every platform. The optional is dereferenced without a check, so environment_ must answer
    // the variables that the platform's rule asks for.
    dataFolder_ = *defaultDataFolder(thisSystemsUserFolderRule(), environment_, problem);
    fs::create_directories(dataFolder_);
  }

  // The SOLA-KORA's worked example read in two downloads, kept again in a
  // second fill; a slot marked to be passed over. The VASK-KORA's slot 17.
  void writeTwoUnits() const {
    // Fill 1 holds record 18 twice, record 17 and the marked slot 16; fill 2 holds record 17
    // again. That makes five records, four datasets in the fills and two distinct ones, figures on
    // which the tests of --list, --csv and --kora rely. The file has nine lines with its header,
    // so lines appended to it start at 10.
    const ByteText sola17 = sim::workedExampleRecord17();
    const ByteText sola18 = sim::workedExampleRecord18(*modelNamed("SOLA-KORA"));
    writeArchive("SOLA-KORA-1", "SOLA-KORA",
                 archiveDownloadLine({DAY_ONE, 1, std::nullopt, false}) +
                     archiveRecordLine(archived(1, 0, sola18)) +
                     archiveDownloadLine({DAY_ONE + 60, 1, 18, false}) +
                     archiveRecordLine({DAY_ONE, 1, 16, 16, testing::sampleRecord(16, '%')}) +
                     archiveRecordLine(archived(1, 17, sola17)) +
                     archiveRecordLine(archived(1, 18, sola18)) +
                     archiveDownloadLine({DAY_ONE + 120, 2, 1, false}) +
                     archiveRecordLine(archived(2, 1, sola17)));
    writeArchive("VASK-KORA-1", "VASK-KORA",
                 archiveDownloadLine({DAY_ONE, 1, 17, false}) +
                     archiveRecordLine(archived(1, 17, sim::workedExampleRecord17())));
  }
  void writeArchive(const char* unit, const char* model, const ByteText& lines) const {
    std::ofstream(archivePath(unit), std::ios::binary)
        << archiveHeaderLine({unit, model, "X2.04", DAY_ONE}) << lines;
  }
  ByteText archivePath(const char* unit) const {
    return pathInFolder(dataFolder_, archiveFileName(unit));
  }
  // Passes environment_ as it stands at the time of the call, so a test can replace it between
  // runs, and the real data folder of the user is left alone.
  int run(std::vector<ByteText> words) {
    words.insert(words.begin(), "kelvor-export");
    return runExport(words, environment_);
  }

  // Both HOME and LOCALAPPDATA are answered, besides XDG_DATA_HOME, so that the lookup serves
  // Unix-like systems and Windows alike. Other variables count as unset.
  EnvironmentLookup environment_ = [this](const char* name) -> std::optional<ByteText> {
    if (ByteText(name) == "HOME" || ByteText(name) == "LOCALAPPDATA") return path("home");
    if (ByteText(name) == "XDG_DATA_HOME") return path("data");
    return std::nullopt;
  };
  ByteText dataFolder_;
};

TEST_F(RunExportOfArchives, TheDataFolderGivesEveryUnitWithItsDepthEachDatasetOnce) {
  writeTwoUnits();
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv")}), 0);
  // The two units' datasets 17 have the same time and number, yet both rows stay, because
  // duplicates are dropped within a unit and not across units. The unit column appears here, which
  // a table made from data files alone does not have.
  EXPECT_EQ(contentOf(path("out.csv")), CSV_HEADER_WITH_UNIT + withUnit(ROW_17, "SOLA-KORA-1") +
                                            VASK_ROW_17 + withUnit(ROW_18, "SOLA-KORA-1"));
  EXPECT_EQ(capture.diagnostics(), "");
}

// The report gives each unit its row, with its version, and the VASK-KORA's
// depth.
TEST_F(RunExportOfArchives, TheReportShowsEachUnitItsVersionAndDepth) {
  writeTwoUnits();
  EXPECT_EQ(run({"--html", path("report.html")}), 0);
  const ByteText report = contentOf(path("report.html"));
  // The "unit" list holds indexes into "units", one for each dataset in time order: SOLA, VASK,
  // SOLA. Depth is null where the model gives none.
  for (const char* part :
       {"<title>kelvor report: 2 units</title>", "\"units\":[\"SOLA-KORA-1\",\"VASK-KORA-1\"]",
        "\"depth\":[null,-24.3,null]", "\"unit\":[0,1,0]", "\"number\":[17,17,18]",
        "</span>VASK-KORA-1</td><td>VASK-KORA</td><td class=\"version\">X2.04</td>"}) {
    EXPECT_NE(report.find(part), ByteText::npos) << part;
  }
}

// The plot names what it shows: the units and data files, each in its
// colour, and their models.
TEST_F(RunExportOfArchives, ThePlotNamesItsUnitsAndDataFiles) {
  writeTwoUnits();
  std::ofstream(path("a.kora"), std::ios::binary) << HEADER_SOLA + LINE_16;
  // One unit, two units, and an archive mixed with a data file, each with its own wording and
  // singular or plural. In the last case datasets 17 and 18 of the archive and 16 of the data file
  // make 3, over two days.
  const struct {
    std::vector<ByteText> words;
    std::vector<ByteText> parts;
  } cases[] = {
      {{"--unit", "VASK-KORA-1"}, {">unit VASK-KORA-1  \u00b7  VASK-KORA  \u00b7  2021-06-23  \u00b7  1 dataset<"}},
      {{}, {">2 units  \u00b7  SOLA-KORA and VASK-KORA  \u00b7  ", ">SOLA-KORA-1<", ">VASK-KORA-1<"}},
      {{archivePath("SOLA-KORA-1"), path("a.kora")},
       {">1 unit and 1 data file  \u00b7  SOLA-KORA  \u00b7  ", ">a.kora<", "2021-06-22 .. 2021-06-23  \u00b7  3 datasets<"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts.front());
    std::vector<ByteText> words = c.words;
    words.insert(words.end(), {"--svg", path("out.svg")});
    EXPECT_EQ(run(words), 0);
    const ByteText svg = contentOf(path("out.svg"));
    for (const ByteText& part : c.parts) EXPECT_NE(svg.find(part), ByteText::npos) << part;
  }
}

TEST_F(RunExportOfArchives, UnitsDaysAndDataFilesChooseTheRows) {
  writeTwoUnits();
  std::ofstream(path("a.kora"), std::ios::binary) << HEADER_SOLA + LINE_16 + LINE_17 + LINE_19;
  // Both bounds include their day: --since and --until with the same date leave the datasets of
  // that date. The fourth case keeps the unit column, because an archive was given, although no
  // row of the archive is left.
  const struct {
    std::vector<ByteText> words;
    ByteText csv;
  } cases[] = {
      {{"--unit", "VASK-KORA-1"}, CSV_HEADER_WITH_UNIT + VASK_ROW_17},
      {{"--since", "2021-06-23", "--until", "2021-06-23", path("a.kora")}, CSV_HEADER + ROW_17},
      {{"--until", "2021-06-22", path("a.kora")}, CSV_HEADER + ROW_16},
      {{"--since", "2021-06-24", path("a.kora"), archivePath("SOLA-KORA-1")},
       CSV_HEADER_WITH_UNIT + withUnit(ROW_19, "")},
      // A dataset of a data file names no unit: it is never one of an archive.
      {{"--until", "2021-06-23", "--unit", "SOLA-KORA-1", archivePath("VASK-KORA-1"),
        archivePath("SOLA-KORA-1"), path("a.kora")},
       CSV_HEADER_WITH_UNIT + withUnit(ROW_16, "") + withUnit(ROW_17, "") +
           withUnit(ROW_17, "SOLA-KORA-1") + withUnit(ROW_18, "SOLA-KORA-1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<ByteText> words = c.words;
    words.insert(words.end(), {"--csv", path("out.csv")});
    fs::remove(path("out.csv"));  // no earlier table to keep
    ScopedOutputCapture capture;
    EXPECT_EQ(run(words), 0);
    EXPECT_EQ(contentOf(path("out.csv")), c.csv);
    EXPECT_EQ(capture.diagnostics(), "");
  }
}

// What a download of the worked example writes into its data file.
TEST_F(RunExportOfArchives, KoraIsTheDataFileADownloadOfTheRecordsWrites) {
  writeTwoUnits();
  {
    ScopedOutputCapture capture;
    EXPECT_EQ(run({"--unit", "SOLA-KORA-1", "--kora", path("out.kora"), "--csv", path("out")}),
              0);
    // The archive holds each of these datasets twice over its fills and downloads; the data file
    // gets them once, in time order, under the header lines that a download writes.
    EXPECT_EQ(contentOf(path("out.kora")), HEADER_SOLA + LINE_17 + LINE_18);
    EXPECT_EQ(contentOf(path("out")), CSV_HEADER_WITH_UNIT + withUnit(ROW_17, "SOLA-KORA-1") +
                                          withUnit(ROW_18, "SOLA-KORA-1"));
  }
}

// A selection that leaves no dataset writes nothing: no header-only table,
// no empty plot or data file.
TEST_F(RunExportOfArchives, ASelectionThatLeavesNoDatasetWritesNothing) {
  writeTwoUnits();
  const std::vector<ByteText> selections[] = {
      {"--since", "2030-01-01"},
      {"--until", "2000-01-01"},
      {"--since", "2030-01-01", "--unit", "SOLA-KORA-1"},
  };
  // The run names five outputs at once and none may appear. Status 2 comes with a message that
  // names the options to widen, which sets an empty selection apart from a failure to read.
  for (const std::vector<ByteText>& selection : selections) {
    SCOPED_TRACE(::testing::PrintToString(selection));
    std::vector<ByteText> words = {"--csv", path("out.csv"), "--svg", path("out.svg"),
                                   "--curves", path("curves.csv"), "--curves-svg",
                                   path("curves.svg"), "--html", path("out.html")};
    words.insert(words.end(), selection.begin(), selection.end());
    ScopedOutputCapture capture;
    EXPECT_EQ(run(words), 2);
    EXPECT_EQ(capture.diagnostics(),
              "kelvor-export: no dataset is left by --since, --until and --unit: nothing "
              "written; widen the selection\n");
    EXPECT_EQ(capture.console(), "");
    for (const char* output : {"out.csv", "out.svg", "curves.csv", "curves.svg", "out.html"}) {
      EXPECT_FALSE(fs::exists(path(output))) << output;
    }
  }
  ScopedOutputCapture capture;
  // The data file is tried by itself: the VASK-KORA's single dataset is of the 23rd, so starting
  // at the 24th leaves nothing.
  EXPECT_EQ(run({"--kora", path("none.kora"), "--since", "2021-06-24", "--unit", "VASK-KORA-1"}),
            2);
  EXPECT_FALSE(fs::exists(path("none.kora")));
}

TEST_F(RunExportOfArchives, WhatCannotBeDoneIsRefusedBeforeAnythingIsWritten) {
  writeTwoUnits();
  std::ofstream(path("a.kora"), std::ios::binary) << HEADER_SOLA + LINE_17;
  const ByteText sola = archivePath("SOLA-KORA-1");
  // A second unit of the model, holding the same dataset numbers.
  const ByteText otherSola = path("SOLA-KORA-2.kelvor-archive");
  std::ofstream(otherSola, std::ios::binary)
      << archiveHeaderLine({"SOLA-KORA-2", "SOLA-KORA", "X2.04", DAY_ONE}) +
             archiveDownloadLine({DAY_ONE, 1, 17, false}) +
             archiveRecordLine(archived(1, 17, sim::workedExampleRecord17()));
  // The outputs are mostly called "out", without an extension, so that the rules about names do
  // not step in before the rule under test. In the third case one archive is given twice, and its
  // unit must still be named once in the message.
  const struct {
    std::vector<ByteText> words;
    ByteText message;
  } cases[] = {
      {{"--csv", path("out"), "--unit", "SOLA-KORA-2", "--unit", "VASK-KORA-1"},
       "no unit SOLA-KORA-2 here; the units: SOLA-KORA-1, VASK-KORA-1"},
      {{"--kora", path("out")},
       "--kora writes the datasets of one unit, and the units are of SOLA-KORA and "
       "VASK-KORA: choose one with --unit NAME"},
      {{"--kora", path("out"), sola, otherSola, sola},
       "--kora writes the datasets of one unit, and these are of units SOLA-KORA-1 and "
       "SOLA-KORA-2: choose one with --unit NAME"},
      {{"--kora", path("out"), sola, path("a.kora")},
       "--kora writes archived datasets only: " + path("a.kora") + " is a data file"},
      {{"--list", path("a.kora")}, "--list lists archives: " + path("a.kora") + " is a data file"},
      {{"--kora", sola, "--unit", "SOLA-KORA-1"},
       "the data file " + sola + " is one of the archives to read; give it another name"},
      {{"--csv", path("out"), "--kora", path("out"), "--unit", "VASK-KORA-1"},
       "the data file " + path("out") + " is the CSV file; give it another name"},
      {{"--csv", path("out.KORA")},
       "the CSV file " + path("out.KORA") + " is named as a data file; give it another name"},
      {{"--csv", path("out"), "--archive-dir", path("empty")},
       "no FILE given, and no archive in " + path("empty")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    ScopedOutputCapture capture;
    EXPECT_EQ(run(c.words), 2);
    EXPECT_EQ(capture.diagnostics(), "kelvor-export: " + c.message + "\n");
    EXPECT_EQ(capture.console(), "");
    EXPECT_FALSE(fs::exists(path("out")));
  }
}

TEST_F(RunExportOfArchives, WithoutFileOrArchiveFolderTheMessageSaysWhereItLooked) {
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out")}), 2);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: no FILE given, and no archive in " + dataFolder_ + "\n");

  // With no variable set, the rule finds no folder and says why. The ASSERT matters, since the
  // expected message below is built from the text it leaves in `problem`.
  environment_ = [](const char*) { return std::nullopt; };
  ByteText problem;
  ASSERT_FALSE(defaultDataFolder(thisSystemsUserFolderRule(), environment_, problem));
  ScopedOutputCapture unset;
  EXPECT_EQ(run({"--list"}), 2);
  EXPECT_EQ(unset.diagnostics(),
            "kelvor-export: no FILE given, and no archive folder to read: " + problem + "\n");
}

TEST_F(RunExportOfArchives, ListTellsEachUnit) {
  writeTwoUnits();
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--list"}), 0);
  // RECORDS and DATASETS count differently: the SOLA-KORA has 5 records, but the marked slot 16 is
  // no dataset, so its fills show 3 and 1. The last download, 16:42:02, is DAY_ONE plus 120 s.
  // Repeated datasets are counted here, although the table gives them once.
  EXPECT_EQ(capture.console(),
            "UNIT         IDENTITY  MODEL      VERSION  RECORDS  FIRST RECORD         "
            "LAST RECORD          LAST DOWNLOAD         FILE\n"
            "SOLA-KORA-1  79ea3398  SOLA-KORA  X2.04          5  2021-06-23 14:05:09  "
            "2021-06-23 14:07:41  2026-12-16T16:42:02Z  " + archivePath("SOLA-KORA-1") + "\n"
            "VASK-KORA-1  a604d466  VASK-KORA  X2.04          1  2021-06-23 14:05:09  "
            "2021-06-23 14:05:09  2026-12-16T16:40:02Z  " + archivePath("VASK-KORA-1") + "\n"
            "\nSOLA-KORA-1: SOLA-KORA X2.04\n"
            "  FILL  DATASETS  FIRST DATASET        LAST DATASET         DOWNLOADS\n"
            "     1         3  2021-06-23 14:05:09  2021-06-23 14:07:41          2\n"
            "        in " + archivePath("SOLA-KORA-1") + "\n"
            "     2         1  2021-06-23 14:05:09  2021-06-23 14:05:09          1\n"
            "        in " + archivePath("SOLA-KORA-1") + "\n"
            "\nVASK-KORA-1: VASK-KORA X2.04\n"
            "  FILL  DATASETS  FIRST DATASET        LAST DATASET         DOWNLOADS\n"
            "     1         1  2021-06-23 14:05:09  2021-06-23 14:05:09          1\n"
            "        in " + archivePath("VASK-KORA-1") + "\n");
  EXPECT_EQ(capture.diagnostics(), "");
}

// A cleared memory made a second unit of one instrument, and a download with
// a wrong --unit put another instrument's fill in it: --list names the
// corrections, which put every record under its instrument; what makes no
// sense is refused.
TEST_F(RunExportOfArchives, CorrectionsPutEachFillUnderItsInstrument) {
  const ByteText sola17 = sim::workedExampleRecord17();
  const ByteText sola18 = sim::workedExampleRecord18(*modelNamed("SOLA-KORA"));
  // The minutes are stored as decimal digits, one to each half byte, so 0x06 moves the record from
  // 14:05:09 to 14:06:09. That is earlier than record 18 at 14:07:41, which fill 1 of the same
  // unit already holds.
  ByteText other = sola17;  // within the time of the others: no sign of a cleared memory
  other[record_offset::MINUTES] = 0x06;
  writeArchive("SOLA-KORA-1", "SOLA-KORA",
               archiveDownloadLine({DAY_ONE, 1, 17, false}) +
                   archiveRecordLine(archived(1, 17, sola17)));
  writeArchive("SOLA-KORA-2", "SOLA-KORA",
               archiveDownloadLine({DAY_ONE + 60, 1, 1, false}) +
                   archiveRecordLine(archived(1, 1, sola18)) +
                   archiveDownloadLine({DAY_ONE + 120, 2, 17, false, true}) +
                   archiveRecordLine(archived(2, 17, other)));
  writeArchive("VASK-KORA-1", "VASK-KORA", "");

  ScopedOutputCapture list;
  EXPECT_EQ(run({"--list"}), 0);
  // The move is listed before the join, and that order matters: joining first would take the
  // doubtful fill 2 into SOLA-KORA-1 along with fill 1.
  const ByteText due = "\nCorrections that look due (kelvor-export --help):\n"
                       "  kelvor-export --move-fill SOLA-KORA-2:2=SOLA-KORA-3\n"
                       "      fill 2 of SOLA-KORA-2 contradicted the unit named for its download: "
                       "another instrument's\n"
                       "  kelvor-export --join-unit SOLA-KORA-2=SOLA-KORA-1\n"
                       "      SOLA-KORA-2 began after the last dataset of SOLA-KORA-1: the same "
                       "instrument, its memory cleared?\n";
  EXPECT_NE(list.console().find(due), ByteText::npos) << list.console();
  EXPECT_NE(list.console().find("     2         1  2021-06-23 14:06:09  2021-06-23 14:06:09"
                                "          1  doubt\n"),
            ByteText::npos);

  const struct {
    std::vector<ByteText> words;
    ByteText refusal;
  } refused[] = {
      {{"--join-unit", "SOLA-KORA-1=SOLA-KORA-1"}, "a unit can't be joined to itself"},
      {{"--join-unit", "SOLA-KORA-2=VASK-KORA-1"}, "they are different instruments"},
      {{"--join-unit", "SOLA-KORA-9=SOLA-KORA-1"}, "there is no unit SOLA-KORA-9; the units: "},
      {{"--move-fill", "SOLA-KORA-2:3=X"}, "SOLA-KORA-2 has fills 1 to 2"},
      {{"--move-fill", "SOLA-KORA-2:1=SOLA-KORA-2"}, "is SOLA-KORA-2's already"},
      {{"--rename-unit", "SOLA-KORA-2=SOLA-KORA-1"},
       "to make the two one, kelvor-export --join-unit SOLA-KORA-2=SOLA-KORA-1"},
      {{"--rename-unit", "SOLA-KORA-2=.hidden"}, "give OLD=NEW"},
      {{"--move-fill", "SOLA-KORA-2=X"}, "give UNIT:FILL=TARGET"},
      {{"--join-unit", "A=B", "--csv", path("out.csv")}, "a correction writes nothing else"},
  };
  for (const auto& c : refused) {
    ScopedOutputCapture capture;
    EXPECT_EQ(run(c.words), 2) << c.words[1];
    EXPECT_NE(capture.diagnostics().find(c.refusal), ByteText::npos) << capture.diagnostics();
  }
  // None of the refused corrections may leave a trace, not even an empty corrections file, or it
  // would affect later runs on this folder.
  EXPECT_FALSE(fs::exists(pathInFolder(dataFolder_, CORRECTIONS_FILE_NAME)));

  ScopedOutputCapture corrections;
  // The three build on one another: the move leaves fill 1 in SOLA-KORA-2, the join makes it fill
  // 2 of SOLA-KORA-1, and the rename then covers both fills. The undo commands use the numbers
  // after each step, hence SOLA-KORA-1:2 for the join.
  EXPECT_EQ(run({"--move-fill", "SOLA-KORA-2:2=SOLA-KORA-3"}), 0);
  EXPECT_EQ(run({"--join-unit", "SOLA-KORA-2=SOLA-KORA-1"}), 0);
  EXPECT_EQ(run({"--rename-unit", "SOLA-KORA-1=Reef"}), 0);
  EXPECT_EQ(corrections.diagnostics(),
            "kelvor-export: fill 2 of SOLA-KORA-2 is fill 1 of SOLA-KORA-3 (a new unit) now; "
            "undo: kelvor-export --move-fill SOLA-KORA-3:1=SOLA-KORA-2\n"
            "kelvor-export: the fills of SOLA-KORA-2 are fills of SOLA-KORA-1 now; undo: "
            "kelvor-export --move-fill SOLA-KORA-1:2=SOLA-KORA-2\n"
            "kelvor-export: unit SOLA-KORA-1 is called Reef now; undo: kelvor-export "
            "--rename-unit Reef=SOLA-KORA-1\n");

  ScopedOutputCapture after;
  EXPECT_EQ(run({"--csv", path("out.csv")}), 0);
  const ByteText csv = contentOf(path("out.csv"));
  EXPECT_NE(csv.find("2021-06-23T14:06:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,"
                     "SOLA-KORA-3,"),
            ByteText::npos)
      << csv;
  EXPECT_NE(csv.find("2021-06-23T14:05:09,17,SOLA-KORA,A,412,893,520,24.3,,0.5386,117.6,Reef,"),
            ByteText::npos);
  EXPECT_NE(csv.find("2021-06-23T14:07:41,18,SOLA-KORA,B,398,1020,1250,24.8,,0.6098,320.1,Reef,"),
            ByteText::npos);
  // The header and three datasets: 17 and 18 under Reef and the moved 17 under SOLA-KORA-3. The
  // two datasets numbered 17 differ in time and unit, so neither replaces the other.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
  EXPECT_EQ(run({"--list"}), 0);
  EXPECT_EQ(after.console().find("Corrections that look due"), ByteText::npos) << after.console();
  EXPECT_NE(after.console().find("\nReef: SOLA-KORA X2.04\n"), ByteText::npos);
  // The joined records are still listed in the file of SOLA-KORA-2 under their fill number there.
  // Corrections change which unit a fill counts for; that archive file must therefore stay in the
  // folder.
  EXPECT_NE(after.console().find("        in " + archivePath("SOLA-KORA-2") + ", its fill 1\n"),
            ByteText::npos);
  EXPECT_EQ(run({"--unit", "SOLA-KORA-3", "--kora", path("other.kora")}), 0);
  EXPECT_NE(contentOf(path("other.kora")).find("2021-06-23;14:06:09.000;F;17;"), ByteText::npos);
}

// Damaged lines and records of a model not known are passed over (status 3);
// a file that is no archive could not be read (status 1).
TEST_F(RunExportOfArchives, WhatIsPassedOverIsNamed) {
  writeTwoUnits();
  // The archive already has nine lines, so the two damaged ones are 10 and 11. The record after
  // them is a well-formed line whose content is no dataset, and it is counted in a message of its
  // own.
  std::ofstream(archivePath("SOLA-KORA-1"), std::ios::binary | std::ios::app)
      << "torn record\nrecord 2026 ~00000000\n"
      << archiveRecordLine({DAY_ONE, 3, 1, 1, testing::sampleRecord(1)});
  writeArchive("TERA-KORA-1", "TERA-KORA", "");
  const struct {
    std::vector<ByteText> words;
    int status;
    ByteText diagnostics;
  } cases[] = {
      {{"--unit", "SOLA-KORA-1", "--unit", "TERA-KORA-1", "--csv", path("out")}, 3,
       "kelvor-export: " + archivePath("SOLA-KORA-1") + ": damaged lines passed over: 10 11\n"
       "kelvor-export: " + archivePath("SOLA-KORA-1") +
           ": records skipped that are no dataset of a SOLA-KORA (no date of the calendar, or "
           "another slot's number): 1\n"
           "kelvor-export: " + archivePath("TERA-KORA-1") +
           ": records skipped: this kelvor does not know the model TERA-KORA\n"},
      {{"--list", "--unit", "SOLA-KORA-1"}, 3,
       "kelvor-export: " + archivePath("SOLA-KORA-1") + ": damaged lines passed over: 10 11\n"
       "kelvor-export: " + archivePath("SOLA-KORA-1") +
           ": records skipped that are no dataset of a SOLA-KORA (no date of the calendar, or "
           "another slot's number): 1\n"},
      {{"--csv", path("out"), path("a.kora")}, 1, ""},
  };
  // The first line begins like an archive's but is damaged, so the file is taken for an archive
  // that cannot be read, giving status 1, and not for a file of another kind, which would give 2.
  std::ofstream(path("a.kora"), std::ios::binary) << "kelvor-archive 1 but damaged\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    fs::remove(path("out"));  // no earlier table to keep
    ScopedOutputCapture capture;
    EXPECT_EQ(run(c.words), c.status);
    if (c.status == 1) {
      EXPECT_EQ(capture.diagnostics(), "kelvor-export: can't read " + path("a.kora") +
                                           ": its first line is damaged\n");
    } else {
      EXPECT_EQ(capture.diagnostics(), c.diagnostics);
    }
  }
}

// Two laptops each call their first unit SOLA-KORA-1.
class SameNamedUnits : public RunExportOfArchives {
 protected:
  // A light curve of six steps from 10:00:00, 20 s apart, in fill `fill`
  // from slot 1; `f` tells one instrument's readings from another's.
  static ByteText curveRecords(int fill, int f, int steps = 6) {
    ByteText lines;
    for (int step = 0; step < steps; ++step) {
      // Starts from a valid record and overwrites its number, time, F and PAR; Fm' and the rest
      // stay the same in each step.
      ByteText reply = sim::workedExampleRecord17();
      reply[record_offset::NUMBER] = 0;
      reply[record_offset::NUMBER + 1] = static_cast<char>(step + 1);
      reply[record_offset::HOURS] = 0x10;
      // Time fields hold decimal digits in half bytes. Step 4 lies 80 s after 10:00:00: minute 1,
      // and 20 s becomes 0x20. The minute is stored as a plain number, which is right as long as
      // it stays below 10.
      reply[record_offset::MINUTES] = static_cast<char>(step * 20 / 60);
      reply[record_offset::SECONDS] = static_cast<char>(((step * 20 % 60) / 10) << 4);
      reply[record_offset::F] = 0;
      reply[record_offset::F + 1] = static_cast<char>(f);
      reply[record_offset::PAR] = 0;
      // PAR rises by 40 a step, as a light curve needs, and is written to the low byte alone. Six
      // steps reach 210 and a seventh 250; an eighth would need 290 and no longer fit. `f` has the
      // same limit of 255.
      reply[record_offset::PAR + 1] = static_cast<char>(10 + 40 * step);
      lines += archiveRecordLine(archived(fill, step + 1, reply));
    }
    return lines;
  }
  // Each folder gets a file of the same name, whose header gives the same unit, model and time.
  // The records are thus all that can tell two instruments apart.
  ByteText writeIn(const char* folder, const ByteText& lines) const {
    fs::create_directories(path(folder));
    ByteText file = pathInFolder(path(folder), archiveFileName("SOLA-KORA-1"));
    std::ofstream(file, std::ios::binary)
        << archiveHeaderLine({"SOLA-KORA-1", "SOLA-KORA", "X2.04", DAY_ONE}) << lines;
    return file;
  }
  // Works out the identity from the header and records of the file, so the tests need not hold
  // fixed values. The header is dereferenced unchecked, so the file must have a readable first
  // line.
  static ByteText identityOf(const ByteText& file) {
    std::ifstream in(file, std::ios::binary);
    const ArchiveContent content =
        readArchive(ByteText(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return identityShortForm(unitIdentity(*content.header, content.records));
  }
};

TEST_F(SameNamedUnits, DifferentInstrumentsAreTwoUnitsInEveryOutput) {
  // The curves agree in time, number and PAR and differ in F alone, 100 against 90. If the two
  // were taken for one unit, the rows and curves could be mixed or lost, so the table must have a
  // curve for each and six rows for each.
  const ByteText a = writeIn("a", curveRecords(1, 100));
  const ByteText b = writeIn("b", curveRecords(1, 90));
  const ByteText unitA = "SOLA-KORA-1~" + identityOf(a);
  const ByteText unitB = "SOLA-KORA-1~" + identityOf(b);
  ASSERT_NE(unitA, unitB);
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--curves", path("curves.csv"), "--csv", path("out.csv"), "--svg",
                 path("out.svg"), a, b}),
            0);
  EXPECT_EQ(capture.diagnostics(),
            "kelvor-export: archives of different instruments are all named SOLA-KORA-1: " + a +
                " (" + unitA + ") and " + b + " (" + unitB +
                "); each is its own unit, named with its identity\n");
  const ByteText curves = contentOf(path("curves.csv"));
  EXPECT_EQ(std::count(curves.begin(), curves.end(), '\n'), 3) << curves;
  EXPECT_NE(curves.find("2021-06-23T10:00:00," + unitA + ",6,"), ByteText::npos) << curves;
  EXPECT_NE(curves.find("2021-06-23T10:00:00," + unitB + ",6,"), ByteText::npos) << curves;
  const ByteText csv = contentOf(path("out.csv"));
  for (const ByteText& unit : {unitA, unitB}) {
    std::size_t rows = 0;
    for (std::size_t at = csv.find("," + unit + ","); at != ByteText::npos;
         at = csv.find("," + unit + ",", at + 1)) {
      ++rows;
    }
    EXPECT_EQ(rows, 6u) << unit;
  }
  EXPECT_NE(contentOf(path("out.svg")).find(">2 units  \u00b7  SOLA-KORA  \u00b7  "),
            ByteText::npos);

  ScopedOutputCapture list;
  EXPECT_EQ(run({"--list", a, b}), 0);
  EXPECT_NE(list.console().find(unitA + "  " + identityOf(a) + "  SOLA-KORA"), ByteText::npos);
  EXPECT_NE(list.console().find(unitB + "  " + identityOf(b) + "  SOLA-KORA"), ByteText::npos);

  ScopedOutputCapture kora;
  // The advice here is to give one archive alone, where units of different names are told to use
  // --unit.
  EXPECT_EQ(run({"--kora", path("out.kora"), a, b}), 2);
  EXPECT_NE(kora.diagnostics().find("kelvor-export: --kora writes the datasets of one unit, and "
                                    "these are of units " + unitA + " and " + unitB +
                                    ": give the archive of one alone\n"),
            ByteText::npos);
  EXPECT_FALSE(fs::exists(path("out.kora")));
}

// A fill that a folder's correction moved to its SOLA-KORA-1 goes with that
// unit, named with its identity, never with the other laptop's SOLA-KORA-1.
TEST_F(SameNamedUnits, AFillMovedToASameNamedUnitGoesWithItsFoldersUnit) {
  const ByteText a = writeIn("a", curveRecords(1, 100));
  const ByteText b = writeIn("b", curveRecords(1, 90));
  const ByteText other = pathInFolder(path("a"), archiveFileName("Other"));
  // The third curve has the same times and dataset numbers as the other two, with F 110. After the
  // move it belongs to the unit in folder a, though the archive in folder b bears the very same
  // name.
  std::ofstream(other, std::ios::binary)
      << archiveHeaderLine({"Other", "SOLA-KORA", "X2.04", DAY_ONE}) << curveRecords(1, 110);
  {
    ScopedOutputCapture capture;
    ASSERT_EQ(run({"--move-fill", "Other:1=SOLA-KORA-1", "--archive-dir", path("a")}), 0)
        << capture.diagnostics();
  }
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--csv", path("out.csv"), a, b, other}), 0);
  const ByteText csv = contentOf(path("out.csv"));
  const ByteText unitA = "SOLA-KORA-1~" + identityOf(a);
  // With two units of one name, the bare name must not appear in the table, or a row could not be
  // traced to its instrument.
  EXPECT_EQ(csv.find(",SOLA-KORA-1,"), ByteText::npos) << csv;
  std::size_t rowsOfA = 0;
  for (std::size_t at = csv.find("," + unitA + ","); at != ByteText::npos;
       at = csv.find("," + unitA + ",", at + 1)) {
    ++rowsOfA;
  }
  EXPECT_EQ(rowsOfA, 12u) << "its own six datasets and the six moved to it\n" << csv;
}

// Each laptop moves a fill of another instrument to a new unit it calls
// Reef: the two new files hold their first line only, and the units are
// told apart by the fills moved to them.
TEST_F(SameNamedUnits, UnitsOfOneNameMadeByMovesAreToldApartByTheirFills) {
  std::vector<ByteText> files;
  for (const auto& [folder, f] : {std::make_pair("a", 100), std::make_pair("b", 90)}) {
    // Each folder's archive holds two curves; the second is to become Reef. Their F values are 105
    // in folder a and 95 in folder b, and this difference is what must tell the two Reefs apart.
    files.push_back(writeIn(folder, curveRecords(1, f) + curveRecords(2, f + 5)));
    ScopedOutputCapture capture;
    ASSERT_EQ(run({"--move-fill", "SOLA-KORA-1:2=Reef", "--archive-dir", path(folder)}), 0)
        << capture.diagnostics();
    files.push_back(pathInFolder(path(folder), archiveFileName("Reef")));
  }
  ScopedOutputCapture capture;
  // The four archives were gathered in order; the output option is put in front of them to
  // complete the command line.
  files.insert(files.begin(), {"--csv", path("out.csv")});
  EXPECT_EQ(run(files), 0);
  const ByteText csv = contentOf(path("out.csv"));
  EXPECT_EQ(csv.find(",Reef,"), ByteText::npos) << csv;
  std::set<ByteText> reefs;
  // Collects the distinct names that begin with Reef and an identity, cutting each at the next
  // comma. Two names are expected; one would mean that the instruments were merged.
  for (std::size_t at = csv.find(",Reef~"); at != ByteText::npos; at = csv.find(",Reef~", at + 1)) {
    reefs.insert(csv.substr(at + 1, csv.find(',', at + 1) - at - 1));
  }
  EXPECT_EQ(reefs.size(), 2u) << csv;
}

// One instrument downloaded on two laptops: the second saw one dataset more,
// and numbers the fill otherwise.
TEST_F(SameNamedUnits, OneInstrumentInTwoFoldersIsOneUnitEachDatasetOnce) {
  // The first folder has five steps as fill 1, the second the same five and a sixth as fill 3. The
  // identity must come out equal despite the extra dataset and the other fill number, which the
  // ASSERT confirms before the outputs are judged.
  const ByteText a = writeIn("a", curveRecords(1, 100, 5));
  const ByteText b = writeIn("b", curveRecords(3, 100));
  ASSERT_EQ(identityOf(a), identityOf(b));
  ScopedOutputCapture capture;
  EXPECT_EQ(run({"--curves", path("curves.csv"), "--csv", path("out.csv"), "--kora",
                 path("out.kora"), a, b}),
            0);
  EXPECT_EQ(capture.diagnostics(), "");
  const ByteText csv = contentOf(path("out.csv"));
  // The header and six datasets: the five that both folders hold are not repeated. As there is one
  // instrument, its name needs no identity, so no tilde appears.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7) << csv;
  EXPECT_EQ(csv.find('~'), ByteText::npos);
  const ByteText curves = contentOf(path("curves.csv"));
  EXPECT_NE(curves.find("2021-06-23T10:00:00,SOLA-KORA-1,6,"), ByteText::npos) << curves;
  std::istringstream kora(contentOf(path("out.kora")));
  std::size_t datasets = 0;
  // Adds 1 for each line with the mark of a dataset, which leaves out the header lines. Unlike the
  // case of two instruments, --kora accepts both archives here because they make one unit.
  for (std::string line; std::getline(kora, line);) datasets += line.find(";F;") != ByteText::npos;
  EXPECT_EQ(datasets, 6u);
}

}  // namespace
}  // namespace kelvor
