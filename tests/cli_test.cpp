// picsheet-cli end to end: the real program against a loopback server serving real JPEGs.
#include <gtest/gtest.h>

#include <jerror.h>
#include <jpeglib.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "tests/testkit/catalogue_page.h"
#include "tests/testkit/folder_contents.h"
#include "tests/testkit/loopback_server.h"
#include "tests/testkit/process.h"
#include "tests/testkit/sample_site.h"
#include "tests/testkit/scoped_environment.h"
#include "tests/testkit/temp_dir.h"

namespace picsheet {
namespace {

using testkit::Cell;
using testkit::LoopbackServer;
using testkit::PathExists;
using testkit::ProcessResult;
using testkit::ReadFileBytes;
using testkit::RunProcess;
using testkit::TempDir;

const std::string kPictures = std::string(PICSHEET_EXAMPLES) + "/pictures/";

ProcessResult Cli(const std::vector<std::string>& args, const std::string& cwd = "") {
  return RunProcess(PICSHEET_CLI, args, cwd);
}

// Serves the sample pictures under /pictures/ and the catalogue pages given.
class CliRun : public ::testing::Test {
 protected:
  CliRun()
      : server_([this](httplib::Server& s) {
          testkit::ServeSamplePictures(s);
          s.Get(R"(/pages/(.+))", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page_, "text/html");
          });
        }) {}

  std::string Picture(const std::string& name) const { return server_.Url("/pictures/" + name); }

  // Numbers 0 (a landscape wrapper), 1 (portrait), 2 (landscape), 3 (the portrait again).
  std::string SamplePage() const {
    return testkit::CataloguePage("T",
                                  Cell("0", Picture("wrapper.jpg")) + Cell("1", Picture("p1.jpg")) +
                                      Cell("2", Picture("p5.jpg")) + Cell("3", Picture("p1.jpg")));
  }

  std::string page_;
  LoopbackServer server_;
  TempDir out_;
};

TEST_F(CliRun, WritesThePageAndItsPictures) {
  page_ = SamplePage();
  const ProcessResult run = Cli(
      {"--cells", "3", "--status", "--output-dir", out_.path(), server_.Url("/pages/list.htm")});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The save name comes from the link: the part after the port's colon, filtered.
  const std::string name = std::to_string(server_.port()) + "pageslisthtm";
  EXPECT_EQ(run.out, out_.path() + "/" + name + ".html\n");
  EXPECT_EQ(ReadFileBytes(out_.File(name + ".html")),
            "<html><body><center><b>T</b></center>\r\n"
            "<table style=\"width: 19cm\">\r\n"
            "<tr valign=\"top\"><td style=\"width:6.3cm\">\r\n"
            "<img src=\"" +
                name +
                "_images\\00000001_1.jpg\" style=\"width:6.3cm; height: 9.0cm\"/>\r\n"
                "1</td><td style=\"width:6.3cm\">\r\n"
                "<img src=\"" +
                name +
                "_images\\00000002_1.jpg\" style=\"width:6.3cm; height: 9.0cm\"/>\r\n"
                "2</td><td style=\"width:6.3cm\">\r\n"
                "<img src=\"" +
                name +
                "_images\\00000003_1.jpg\" style=\"width:6.3cm; height: 9.0cm\"/>\r\n"
                "3</td></tr>\r\n<tr valign=\"top\"><td style=\"width:6.3cm\">\r\n"
                "<img src=\"" +
                name +
                "_images\\00000000_1.jpg\" style=\"width:6.3cm\"/>\r\n"
                "0</td></tr>\r\n</table></body></html>\r\n");
  EXPECT_EQ(run.err,
            "Ищем заголовок...\nИщем конец заголовка...\nИщем первую ячейку таблицы...\n"
            "Изображений 1 №1 ячейка 2\nИзображений 2 №1 ячейка 3\n"
            "Изображений 3 №1 ячейка 1\nИзображений 4 №1 ячейка 2\n");

  const std::string images = out_.File(name + "_images/");
  // Portrait pictures stand as they are, byte for byte; landscape ones are turned.
  EXPECT_EQ(ReadFileBytes(images + "00000001_1.jpg"), ReadFileBytes(kPictures + "p1.jpg"));
  EXPECT_EQ(ReadFileBytes(images + "00000003_1.jpg"), ReadFileBytes(kPictures + "p1.jpg"));
  EXPECT_NE(ReadFileBytes(images + "00000002_1.jpg"), ReadFileBytes(kPictures + "p5.jpg"));
  EXPECT_NE(ReadFileBytes(images + "00000000_1.jpg"), ReadFileBytes(kPictures + "wrapper.jpg"));
}

TEST_F(CliRun, AGivenSessionNameIsUsedUnchangedAndTheOutputFolderDefaultsToTheCurrentOne) {
  page_ = SamplePage();
  const ProcessResult run =
      Cli({server_.Url("/pages/list.htm"), "--session", "my list", "--orientation", "none"},
          out_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, out_.path() + "/my list.html\n");
  EXPECT_TRUE(PathExists(out_.File("my list_images/00000002_1.jpg")));
  EXPECT_EQ(run.err, "") << "stderr holds nothing when it is not a terminal";
  // Nothing is turned when the pictures are taken as they are.
  EXPECT_EQ(ReadFileBytes(out_.File("my list_images/00000002_1.jpg")),
            ReadFileBytes(kPictures + "p5.jpg"));
}

TEST_F(CliRun, LinksInAnyPastedFormAndPathsInFoldersWithBlanksRunWhole) {
  page_ = SamplePage();
  TempDir pages;
  const testkit::LoopbackCertificate certificate = testkit::MakeLoopbackCertificate(pages.path());
  testkit::ScopedEnvironment trusted("CURL_CA_BUNDLE", certificate.certificate);
  LoopbackServer https(
      [this](httplib::Server& s) {
        s.Get("/pages/list.htm", [this](const httplib::Request&, httplib::Response& res) {
          res.set_content(page_, "text/html");
        });
      },
      certificate);
  const std::string folder = pages.File("some dir");
  std::filesystem::create_directory(folder);
  testkit::WriteFileBytes(folder + "/catalogue.htm", page_);

  const struct {
    std::string source;
    std::string name;
  } kRuns[] = {
      // An https link copied with a blank before it and a line break after it.
      {" " + https.Url("/pages/list.htm") + "\n", std::to_string(https.port()) + "pageslisthtm"},
      {"HTTP" + server_.Url("/pages/list.htm").substr(4),
       std::to_string(server_.port()) + "pageslisthtm"},
      {folder + "/catalogue.htm", "cataloguehtm"},
  };
  for (const auto& run : kRuns) {
    TempDir out;
    const ProcessResult result = Cli({"--output-dir", out.path(), run.source});
    ASSERT_EQ(result.exitCode, 0) << run.source << ": " << result.err;
    EXPECT_EQ(result.out, out.File(run.name + ".html") + "\n");
    EXPECT_EQ(result.err, "") << run.source;
    EXPECT_EQ(ReadFileBytes(out.File(run.name + "_images/00000001_1.jpg")),
              ReadFileBytes(kPictures + "p1.jpg"));
    // Every file as the plain http link writes it under that name, the turned pictures too.
    TempDir plain;
    ASSERT_EQ(
        Cli({"--session", run.name, "--output-dir", plain.path(), server_.Url("/pages/list.htm")})
            .exitCode,
        0);
    EXPECT_EQ(testkit::SnapshotFolder(out.path()), testkit::SnapshotFolder(plain.path()))
        << run.source;
  }
}

TEST_F(CliRun, DigitCaptionsBringTheirPicturesBesideThePage) {
  page_ = SamplePage();
  const std::string digits = std::string(PICSHEET_EXAMPLES) + "/../assets/syriannums/";
  std::filesystem::create_directory(out_.File("syriannums"));
  testkit::WriteFileBytes(out_.File("syriannums/2.png"), "the user's own");
  const ProcessResult run = Cli({"--digit-captions", "--session", "s", "--output-dir", out_.path(),
                                 server_.Url("/pages/list.htm")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadFileBytes(out_.File("s.html")).find("<img src=\"syriannums/1.png\""),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(out_.File("syriannums/1.png")), ReadFileBytes(digits + "1.png"));
  EXPECT_EQ(ReadFileBytes(out_.File("syriannums/-9.png")), ReadFileBytes(digits + "-9.png"));
  EXPECT_EQ(ReadFileBytes(out_.File("syriannums/2.png")), "the user's own");
}

TEST_F(CliRun, APictureThatFailsEndsTheRunWithoutAPage) {
  const std::string broken = server_.Url("/error-page.jpg");
  page_ = testkit::CataloguePage(
      "T", Cell("1", Picture("p1.jpg")) + Cell("2", broken) + Cell("3", Picture("p7.jpg")));
  const ProcessResult run =
      Cli({"--session", "s", "--output-dir", out_.path() + "/", server_.Url("/pages/broken.htm")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // The error page's body is no JPEG stream; the line before the designed message says where
  // and what the server sent instead.
  EXPECT_EQ(run.err, "picture \"2\" #1 in cell 2, " + broken +
                         ": the server answered 404 Not Found with text/html\nerror: JPEG error #" +
                         std::to_string(JERR_NO_SOI) + ".\n");
  EXPECT_FALSE(PathExists(out_.File("s.html")));
  EXPECT_TRUE(PathExists(out_.File("s_images/00000001_1.jpg")));
  EXPECT_FALSE(PathExists(out_.File("s_images/00000003_1.jpg")));
}

TEST_F(CliRun, LoadErrorsAreReportedWithTheFullStopRule) {
  const ProcessResult missing = Cli({"no-such-page.htm"}, out_.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "error: Cannot open file \"" + out_.path() +
                             "/no-such-page.htm\". No such file or directory.\n");
  const ProcessResult empty = Cli({""}, out_.path());
  EXPECT_EQ(empty.exitCode, 1);
  // The empty path names no file, and no folder either.
  EXPECT_EQ(empty.err, "error: Cannot open file \"\". No such file or directory.\n");
  const std::string refused = "http://127.0.0.1:1/list.htm";
  const ProcessResult unreachable = Cli({"--retries", "0", refused}, out_.path());
  EXPECT_EQ(unreachable.exitCode, 1);
  // libcurl's words, which carry the milliseconds it tried, then the designed message.
  EXPECT_EQ(unreachable.err.rfind("Failed to connect to 127.0.0.1 port 1 after ", 0), 0u);
  EXPECT_TRUE(unreachable.err.ends_with(" ms: Couldn't connect to server\nerror: Cannot open URL " +
                                        refused + ".\n"))
      << unreachable.err;
  // A single source whose page cannot be had fails as before, also when keeping going.
  const ProcessResult kept = Cli({"--keep-going", "--retries", "0", refused}, out_.path());
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(kept.err, unreachable.err.substr(0, unreachable.err.find(" after ")) +
                          kept.err.substr(kept.err.find(" after ")));
  EXPECT_EQ(testkit::FolderNames(out_.path()), std::vector<std::string>())
      << "nothing is written when the page cannot be loaded";
}

TEST_F(CliRun, APageWithoutTheTitleChangesNothing) {
  testkit::WriteFileBytes(out_.File("plain.htm"), "<html>no catalogue here</html>");
  testkit::WriteFileBytes(out_.File("plainhtm.html"), "the earlier sheet");
  const ProcessResult run = Cli({"--status", "--", "plain.htm"}, out_.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes(out_.File("plainhtm.html")), "the earlier sheet");
  EXPECT_EQ(run.err, out_.File("plain.htm") + ": a file of 30 bytes\nerror: The page holds no " +
                         "catalogue: " + out_.File("plain.htm") + ".\n");
}

// Asked as a browser asks: pictures carry the Referer hot-link protection wants (403 without it),
// the page's address to its own host and its origin to another; a password in the link shows in
// no name or line; a 200 log-in page in place of the catalogue leaves the earlier sheet as it was.
TEST_F(CliRun, RefersAsABrowserHidesThePasswordAndKeepsTheSheetForALogInPage) {
  std::string served, own, foreign;  // the page; the Referers the two picture hosts want
  const auto pictures = [](const std::string& want) {
    return [&want](httplib::Server& s) {
      s.Get(R"(/pictures/(.+))", [&want](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Referer") != want) return void(res.status = 403);
        res.set_content(ReadFileBytes(kPictures + req.matches[1].str()), "image/jpeg");
      });
    };
  };
  LoopbackServer cdn(pictures(foreign));
  LoopbackServer site([&](httplib::Server& s) {
    pictures(own)(s);
    s.Get("/list.htm", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(served, "text/html");
    });
  });
  const std::string host = "127.0.0.1:" + std::to_string(site.port());
  own = "http://" + host + "/list.htm?a=1";
  foreign = "http://" + host + "/";
  const std::string dead = "http://user:s3cret@127.0.0.1:1/x.jpg";
  const std::string cells = Cell("1", "pictures/p1.jpg") + Cell("2", cdn.Url("/pictures/p1.jpg"));
  served = testkit::CataloguePage("T", cells);
  const std::vector<std::string> run = {"--retries", "0", "--output-dir", out_.path(),
                                        "http://user:s3cret@" + host + "/list.htm?a=1#top"};
  (void)site.Url("/");
  ASSERT_EQ(Cli(run).exitCode, 0);
  const std::string images = out_.File(std::to_string(site.port()) + "listhtma1top_images/");
  EXPECT_EQ(ReadFileBytes(images + "00000002_1.jpg"), ReadFileBytes(kPictures + "p1.jpg"));

  served = testkit::CataloguePage("T", cells + Cell("3", dead));
  (void)site.Url("/");
  const ProcessResult failed = Cli(run);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("cell 3, http://user@127.0.0.1:1/x.jpg: "), std::string::npos);
  EXPECT_TRUE(failed.err.ends_with("error: Cannot open URL http://user@127.0.0.1:1/x.jpg.\n"));
  EXPECT_EQ((failed.out + failed.err).find("s3cret"), std::string::npos) << failed.err;

  const auto before = testkit::SnapshotFolder(out_.path());
  served = "<html><form>Log in</form></html>";
  (void)site.Url("/");
  const ProcessResult logIn = Cli(run);
  EXPECT_EQ(logIn.exitCode, 1);
  const std::string shown = "http://user@" + host + "/list.htm?a=1#top";
  EXPECT_EQ(logIn.err, shown + ": the server answered 200 OK with text/html, 32 bytes\n" +
                           "error: The page holds no catalogue: " + shown + ".\n");
  EXPECT_EQ(testkit::SnapshotFolder(out_.path()), before);
  for (const auto& [path, bytes] : before) EXPECT_EQ(path.find("s3cret"), std::string::npos);
}

// The bundled sample: numbers 0, 1, 2, 2, 4, 5, 6, 7 (a wrapper, a repeat, a gap at 3).
TEST_F(CliRun, TheSummaryCountsGapsRepeatsAndWrappers) {
  page_ = testkit::SampleCatalogue(server_.port());
  const std::string source = server_.Url("/pages/catalogue.htm");
  const ProcessResult stacked = Cli({"--summary", "--output-dir", out_.path(), source});
  ASSERT_EQ(stacked.exitCode, 0) << stacked.err;
  // The name is what follows the port's colon, slashes and dots dropped.
  const std::string name = std::to_string(server_.port()) + "pagescataloguehtm";
  EXPECT_EQ(stacked.out, out_.path() + "/" + name +
                             ".html\nsummary: 8 cells, 8 pictures saved, 1 empty cell for a "
                             "missing number, 1 repeat stacked, 0 repeats skipped, 1 wrapper "
                             "moved to the end, 0 pictures left out\n");
  const ProcessResult skipped =
      Cli({"--summary", "--skip-repeats", "--output-dir", out_.path(), source});
  ASSERT_EQ(skipped.exitCode, 0) << skipped.err;
  EXPECT_NE(skipped.out.find("summary: 8 cells, 7 pictures saved, 1 empty cell for a missing "
                             "number, 0 repeats stacked, 1 repeat skipped, 1 wrapper moved to the "
                             "end, 0 pictures left out\n"),
            std::string::npos)
      << skipped.out;
  // Without --summary and with stdout not a terminal, the path stays the only line; an empty
  // "--session=" derives the name as no --session does.
  const ProcessResult plain = Cli({"--session=", "--output-dir", out_.path(), source});
  EXPECT_EQ(plain.out, out_.path() + "/" + name + ".html\n") << plain.err;
}

// A collection from a list, its second catalogue on a dead host: without --keep-going the first
// stays saved and the third is not made; with it the dead one is skipped.
TEST_F(CliRun, ACollectionEndsAtADeadCatalogueUnlessItKeepsGoing) {
  page_ = SamplePage();
  const std::string dead = "http://127.0.0.1:1/dead.htm";
  testkit::WriteFileBytes(out_.File("list.txt"), "# to do\n" + server_.Url("/pages/one.htm") +
                                                     " \r\n\n" + dead + "\n" +
                                                     server_.Url("/pages/two.htm") + "\n");
  const std::string port = std::to_string(server_.port());
  const std::string one = out_.File(port + "pagesonehtm.html");
  const std::string two = out_.File(port + "pagestwohtm.html");

  const ProcessResult failed = Cli({"--retries", "0", "--list", "list.txt"}, out_.path());
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, one + "\n");
  EXPECT_TRUE(failed.err.ends_with("\nerror: " + dead + ": Cannot open URL " + dead + ".\n"))
      << failed.err;
  EXPECT_FALSE(PathExists(two));

  const ProcessResult kept =
      Cli({"--retries", "0", "--keep-going", "--list", "list.txt"}, out_.path());
  EXPECT_EQ(kept.exitCode, 3);
  EXPECT_EQ(kept.out, one + "\n" + two + "\n");
  EXPECT_EQ(kept.err.rfind("skipped: " + dead + ": Failed to connect to 127.0.0.1 port 1 ", 0), 0u)
      << kept.err;
  EXPECT_EQ(ReadFileBytes(out_.File(port + "pagestwohtm_images/00000001_1.jpg")),
            ReadFileBytes(kPictures + "p1.jpg"));
}

TEST_F(CliRun, SourcesOfOneNameAreNumberedAndARepeatIsConvertedOnce) {
  page_ = SamplePage();
  for (const char* folder : {"a", "b"}) {
    std::filesystem::create_directory(out_.File(folder));
    testkit::WriteFileBytes(out_.File(std::string(folder) + "/list.htm"), page_);
  }
  const ProcessResult run =
      Cli({"--summary", "a/list.htm", "b/list.htm", "a/list.htm"}, out_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string summary =
      "4 cells, 4 pictures saved, 0 empty cells for missing numbers, 0 repeats stacked, 0 "
      "repeats skipped, 1 wrapper moved to the end, 0 pictures left out\n";
  EXPECT_EQ(run.out, out_.File("listhtm.html\nsummary: ") + summary + out_.File("listhtm-2.html") +
                         "\nsummary: " + summary +
                         "summary: 2 catalogues (2 saved, 0 skipped), 8 cells, 8 pictures saved, 0 "
                         "empty cells for missing numbers, 0 repeats stacked, 0 repeats skipped, 2 "
                         "wrappers moved to the end, 0 pictures left out\n");
  EXPECT_EQ(run.err,
            "note: b/list.htm is saved as \"listhtm-2\": an earlier source took \"listhtm\"\n"
            "note: a/list.htm is given more than once; it is converted once\n");
  EXPECT_TRUE(PathExists(out_.File("listhtm-2_images/00000003_1.jpg")));
}

TEST(CliUsage, BadUsageExitsWithTwoAndAReason) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"--cells", "1", "a.htm"},
                                               {"--cells", "21", "a.htm"},
                                               {"--cells", "x", "a.htm"},
                                               {"--orientation", "diagonal", "a.htm"},
                                               {"--turn", "up", "a.htm"},
                                               {"--bogus", "a.htm"},
                                               {"--jobs", "0", "a.htm"},
                                               // its picture folder's name would pass 255 bytes
                                               {"--session", std::string(249, 'n'), "a.htm"},
                                               {"--session", "s", "a.htm", "b.htm"}}) {
    const ProcessResult run = Cli(args);
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    EXPECT_EQ(run.exitCode, 2) << joined;
    EXPECT_EQ(run.out, "") << joined;
    EXPECT_NE(run.err.find("Usage: picsheet-cli"), std::string::npos) << joined;
  }
}

TEST(CliUsage, SourcesThatCannotBeHadOrNamedAreUsageErrors) {
  TempDir dir;
  testkit::WriteFileBytes(dir.File("comments.txt"), "# none yet\r\n\n   \n");
  const std::string usage = "\nUsage: picsheet-cli [OPTIONS] SOURCE... (--help for the options)\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } kRows[] = {
      {{}, "SOURCE is required"},
      {{"--list", "-"}, "The list \"-\" holds no source"},  // stdin is empty
      {{"a.htm", "--list", "comments.txt"}, "The list \"comments.txt\" holds no source"},
      {{"--list", "none.txt"}, "Cannot read the list \"none.txt\": No such file or directory"},
      {{"--session", "s", "a.htm", "--list", "comments.txt"},
       "The list \"comments.txt\" holds no source"},
      {{"--session", "s", "a.htm", " a.htm ", "b.htm"},
       "--session names one page; it cannot be given with 2 sources"},  // counted once converted
  };
  for (const auto& row : kRows) {
    const ProcessResult run = Cli(row.args, dir.path());
    EXPECT_EQ(run.exitCode, 2) << row.message;
    EXPECT_EQ(run.err, "picsheet-cli: " + row.message + usage);
  }
}

// Every row of README's option table ("| `--cells N` |") names an option as --help shows it,
// placeholder included, and --help shows no option the table lacks.
TEST(CliUsage, HelpMatchesTheReadmeOptionTable) {
  const ProcessResult help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  std::istringstream readme(ReadFileBytes(std::string(PICSHEET_EXAMPLES) + "/../README.md"));
  std::set<std::string> documented;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| `--", 0) != 0) continue;
    std::string usage = line.substr(3, line.find('`', 3) - 3);
    for (std::size_t bar; (bar = usage.find("\\|")) != std::string::npos;) usage.erase(bar, 1);
    const std::size_t at = help.out.find("  " + usage);
    ASSERT_NE(at, std::string::npos) << usage;
    EXPECT_NE(std::string(" =\n").find(help.out[at + 2 + usage.size()]), std::string::npos)
        << usage;
    documented.insert(usage.substr(0, usage.find(' ')));
  }
  std::istringstream shown(help.out);
  for (std::string line; std::getline(shown, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    const std::string option = line.substr(2, line.find(' ', 2) - 2);
    if (option != "--version") {
      EXPECT_EQ(documented.count(option), 1u) << option;
    }
  }
  EXPECT_NE(help.out.find("\nExit status:\n  0 "), std::string::npos);
  const ProcessResult version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("picsheet-cli ", 0), 0u);
}

}  // namespace
}  // namespace picsheet
