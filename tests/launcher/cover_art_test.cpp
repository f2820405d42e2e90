// Cover art: serials by hand; pictures made by ImageMagick and stb_image_write; the fetch order and the job
// with fetch functions the test controls; curl itself against an HTTPS server on
// 127.0.0.1:443 (Python's http.server with a certificate from openssl req).
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/media/cover_art.h"
#include "launcher/media/cover_art_internal.h"
#include "support/child_process.h"
#include "support/running_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vdz_test::read_file;
using vdz_test::run_child;
using vdz_test::TempDir;
using vdz_test::write_file;

// Makes a picture with ImageMagick: args between "convert" and the output name.
fs::path make_picture(const fs::path& out, std::vector<std::string> args) {
    // Builds the argument list around the caller's options: the program goes in front and the
    // output path at the end, where ImageMagick expects it. A failure is reported with EXPECT
    // because the ASSERT macros can't be used in a function that returns a value.
    args.insert(args.begin(), VDZ_IMAGEMAGICK);
    args.push_back(out.string());
    const vdz_test::ChildResult r = run_child(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return out;
}
fs::path jpeg_640x480(const fs::path& out) { return make_picture(out, {"-size", "640x480", "gradient:red-blue"}); }

struct Size {
    int ok, w, h;
};
// Starts from -1 so that the zeros expected for a refused picture prove that the check wrote them.
Size check(const fs::path& p) {
    Size s{-1, -1, -1};
    s.ok = launcher_cover_check_file(p.c_str(), &s.w, &s.h);
    return s;
}

// Accepted are four letters, an optional - or _, three digits, an optional dot and two more
// digits, with nothing before or after. "SLUS-12.345" fails because its dot comes after the second
// digit.
TEST(CoverArt, SerialsAreNormalisedOrRefused) {
    const struct {
        const char* text;
        const char* serial; // null: refused
    } cases[] = {
        {"slus_123.45", "SLUS-12345"}, {"SLUS12345", "SLUS-12345"},
        {"Scus-94163", "SCUS-94163"},  {"SLES-123.45", "SLES-12345"},
        {"SLUS-1234.5", nullptr},      {"SLUS-123456", nullptr},
        {"SLUS-1234", nullptr},        {"SLU-12345", nullptr},
        {"SLUS--12345", nullptr},      {"SLUS-12.345", nullptr},
        {"SLUS-123..45", nullptr},     {"SLUS 12345", nullptr},
        {"SLUS-12345 ", nullptr},      {"", nullptr},
        {"1LUS-12345", nullptr},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that a refusal empties the buffer instead of leaving the old
        // text in it.
        char out[LAUNCHER_COVER_SERIAL_BYTES] = "junk";
        EXPECT_EQ(launcher_cover_serial(c.text, out), c.serial ? 1 : 0) << c.text;
        EXPECT_STREQ(out, c.serial ? c.serial : "") << c.text;
    }
    char out[LAUNCHER_COVER_SERIAL_BYTES];
    EXPECT_EQ(launcher_cover_serial(nullptr, out), 0);
}

TEST(CoverArt, UrlIsHttpsEndsInTheSerialAndFitsItsBuffer) {
    char url[256] = "junk";
    ASSERT_EQ(launcher_cover_url("slus_123.45", url, sizeof url), 1);
    const std::string u = url;
    EXPECT_EQ(u.rfind("https://", 0), 0u) << u;
    EXPECT_LT(u.size(), 160u);
    // 15 is the length of the tail: one slash, ten characters of serial and four of ".jpg".
    EXPECT_EQ(u.substr(u.size() - 15), "/SLUS-12345.jpg") << u;
    // The download gate accepts what the URL builder makes.
    for (char c : u.substr(8)) EXPECT_TRUE(std::isalnum((unsigned char)c) || std::strchr("-./_", c)) << u;

    // The scheme and the tail alone take 23 characters, so 20 bytes can't hold any result. The
    // buffer comes back empty, never with a cut-off URL.
    char small[20] = "junk";
    EXPECT_EQ(launcher_cover_url("SLUS-12345", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    // url still holds the good address from above, so this also shows that a failed call clears
    // it.
    EXPECT_EQ(launcher_cover_url("no serial", url, sizeof url), 0);
    EXPECT_STREQ(url, "");
}

TEST(CoverArt, PicturesAreMeasuredOrRefused) {
    TempDir dir;
    const fs::path baseline = jpeg_640x480(dir / "baseline.jpg");
    const fs::path progressive =
        make_picture(dir / "progressive.jpg", {"-size", "640x480", "gradient:red-blue", "-interlace", "Plane"});
    const fs::path png = make_picture(dir / "wide.png", {"-size", "300x200", "gradient:red-blue"});
    const fs::path tiny_png = make_picture(dir / "tiny.png", {"-size", "64x64", "xc:red"});
    const fs::path small_jpeg = make_picture(dir / "small.jpg", {"-size", "48x300", "gradient:red-blue"});
    // These sizes keep the refusals below apart. tiny.png is under 1024 bytes, while small.jpg has
    // enough bytes and is refused for its 48-pixel side.
    ASSERT_LT(fs::file_size(tiny_png), 1024u);
    ASSERT_GE(fs::file_size(png), 1024u);
    ASSERT_GE(fs::file_size(small_jpeg), 1024u);
    // The progressive file really has a progressive frame header (0xFF 0xC2).
    ASSERT_NE(read_file(progressive).find("\xFF\xC2"), std::string::npos);

    // An arithmetic-coded frame: the baseline file with its frame marker turned into 0xC9.
    std::string arith = read_file(baseline);
    // This offset is used again for scan_first, which works because that string starts as the same
    // unchanged baseline file.
    const size_t sof = arith.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Just the marker type changes. The frame still holds 640x480, so a reader that took any frame
    // marker would wrongly accept the file.
    arith[sof + 1] = '\xC9';
    write_file(dir / "arith.jpg", arith);
    // Fill bytes before a marker are allowed.
    std::string filled = read_file(baseline);
    // Offset 2 is right after the two-byte start marker, so the next marker now begins with four
    // 0xFF bytes instead of one.
    filled.insert(2, "\xFF\xFF\xFF");
    write_file(dir / "filled.jpg", filled);
    // The walk stops at the first scan: a frame header only after it is never reached.
    std::string scan_first = read_file(baseline);
    // Two marker bytes plus a 17-byte segment: 8 fixed bytes and 3 for each of the three colour
    // components.
    const std::string sof_segment = scan_first.substr(sof, 2 + 17);
    scan_first.erase(sof, sof_segment.size());
    const size_t sos = scan_first.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    // The scan header is 2 marker bytes plus 12 for three components, so the frame header lands
    // right behind it, where the scan data begins.
    scan_first.insert(sos + 2 + 12, sof_segment);
    write_file(dir / "scan_first.jpg", scan_first);
    // A segment length that runs past the end of the file.
    std::string cut = read_file(baseline).substr(0, 1100);
    // Byte 4 is the high byte of the first segment's length. At 0x7F the length is at least 32512,
    // far beyond the 1100 bytes kept, and 1100 is still enough not to fail for being under 1024.
    cut[4] = '\x7F';
    write_file(dir / "cut.jpg", cut);
    // Padded to over 1024 bytes so that the content, not the size, is what gets it refused.
    write_file(dir / "html.jpg", "<html><body>" + std::string(2000, 'x') + "</body></html>");
    // One byte more than 8 MiB.
    write_file(dir / "big.bin", std::string(8388609, '\xFF'));

    const struct {
        fs::path path;
        Size expect;
    } cases[] = {
        {baseline, {1, 640, 480}},      {progressive, {1, 640, 480}},
        {png, {1, 300, 200}},           {dir / "filled.jpg", {1, 640, 480}},
        {tiny_png, {0, 0, 0}},          {small_jpeg, {0, 0, 0}},
        {dir / "arith.jpg", {0, 0, 0}}, {dir / "scan_first.jpg", {0, 0, 0}},
        {dir / "cut.jpg", {0, 0, 0}},   {dir / "html.jpg", {0, 0, 0}},
        {dir / "big.bin", {0, 0, 0}},   {dir / "missing.jpg", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Size s = check(c.path);
        EXPECT_EQ(s.ok, c.expect.ok) << c.path;
        EXPECT_EQ(s.w, c.expect.w) << c.path;
        EXPECT_EQ(s.h, c.expect.h) << c.path;
    }
    // Both size pointers may be null when the caller just wants the verdict.
    EXPECT_EQ(launcher_cover_check_file(baseline.c_str(), nullptr, nullptr), 1);

    // cover_jpeg_size reports what the frame says, before the side limits apply.
    FILE* f = std::fopen(small_jpeg.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    // The function reads from a file that the caller opened and has to close, and it needs the
    // file's length as well. It reports the 48 pixels that the full check refuses.
    EXPECT_EQ(cover_jpeg_size(f, (long)fs::file_size(small_jpeg), &w, &h), 1);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 300);
    std::fclose(f);
}

TEST(CoverArt, PictureOverFourThousandPixelsASideIsRefused) {
    TempDir dir;
    // stb_image_write makes this one: ImageMagick takes seconds over 25 million pixels.
    const fs::path big = dir / "big.jpg";
    // One byte per pixel of even mid-grey, matching the single channel passed to the writer below.
    const std::vector<uint8_t> gray(5000u * 5000u, 0x80);
    ASSERT_TRUE(stbi_write_jpg(big.c_str(), 5000, 5000, 1, gray.data(), 10));
    FILE* f = std::fopen(big.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    // The header reads correctly as 5000x5000, so the refusal that follows comes from the side
    // limit and not from a parsing failure.
    EXPECT_EQ(cover_jpeg_size(f, (long)fs::file_size(big), &w, &h), 1);
    std::fclose(f);
    EXPECT_EQ(w, 5000);
    EXPECT_EQ(h, 5000);
    const Size s = check(big);
    EXPECT_EQ(s.ok, 0);
    EXPECT_EQ(s.w, 0);
    EXPECT_EQ(s.h, 0);
}

TEST(CoverArt, StateTexts) {
    // The index is the code that the fetch and the job return: 1 running, 2 saved, 3 not found, 4
    // failed, 5 not a picture, 6 no serial, 7 no curl, 8 not saved. Code 9 lies past the end and
    // gives an empty text, as 0 and -1 do.
    const char* texts[] = {"",
                           "Fetching the cover...",
                           "Cover saved.",
                           "No cover for this disc at the source.",
                           "The cover could not be fetched (no network?).",
                           "The file that came back is not a picture.",
                           "This disc has no serial to look up.",
                           "This system has no curl to fetch the cover with.",
                           "The cover could not be saved in the game folder.",
                           ""};
    for (int code = 0; code < 10; ++code) EXPECT_STREQ(launcher_cover_state_text(code), texts[code]) << code;
    EXPECT_STREQ(launcher_cover_state_text(-1), "");
}

// A fetch function that answers from a table by the URL's file name and records each try.
struct FakeSource {
    struct Answer {
        std::string file; // the serial's file name, "SLUS-12345.jpg"
        int result;
        std::string body; // written to the output when the result is 0
    };
    std::vector<Answer> answers;
    std::vector<std::string> tried;
    // Returned for a file that has no entry in answers, so a case needs to list just the serials
    // that behave differently.
    int fallback = LAUNCHER_COVER_FETCH_NOT_FOUND;

    // Static, so that it fits a plain function pointer; the object comes in through ctx. The try
    // is recorded before the lookup, so failed tries are counted too. A result of 0 also has to
    // leave a file at out, as a real download would.
    static int fetch(void* ctx, const char* url, const char* out) {
        auto* self = static_cast<FakeSource*>(ctx);
        const std::string u = url;
        const std::string file = u.substr(u.rfind('/') + 1);
        self->tried.push_back(file);
        for (const Answer& a : self->answers)
            if (a.file == file) {
                if (a.result == 0) write_file(out, a.body);
                return a.result;
            }
        return self->fallback;
    }
};

TEST(CoverArt, FetchTriesDistinctSerialsAndRanksFailures) {
    TempDir dir;
    const std::string jpeg = read_file(jpeg_640x480(dir / "source.jpg"));
    const std::string html = "<!DOCTYPE html><html>" + std::string(3000, ' ') + "</html>";
    const fs::path dest = dir / "launcher-cover.jpg";

    struct Case {
        const char* what;
        std::vector<const char*> texts;
        std::vector<FakeSource::Answer> answers;
        int fallback;
        int result;
        std::vector<std::string> tried;
        const char* serial;
    };
    // The first number in each case is the fallback answer, the second the expected code. When no
    // serial works, the higher-ranked failure wins whatever the order: a failed fetch (4) beats
    // not found (3), and a non-picture (5) beats both. In the last case "junk" costs no try, and
    // SLUS-33333 isn't asked for because SLES-22222 has already succeeded.
    const std::vector<Case> cases = {
        {"two texts of one serial make one try", {"slus_123.45", "SLUS12345"}, {}, 1, 3, {"SLUS-12345.jpg"}, ""},
        {"html comes back", {"SLUS-12345"}, {{"SLUS-12345.jpg", 0, html}}, 1, 5, {"SLUS-12345.jpg"}, ""},
        {"html beats a failed fetch",
         {"SLUS-11111", "SLUS-22222"},
         {{"SLUS-11111.jpg", 2, ""}, {"SLUS-22222.jpg", 0, html}},
         1,
         5,
         {"SLUS-11111.jpg", "SLUS-22222.jpg"},
         ""},
        {"failed fetch beats not found",
         {"SLUS-11111", "SLUS-22222"},
         {{"SLUS-11111.jpg", 1, ""}, {"SLUS-22222.jpg", 2, ""}},
         1,
         4,
         {"SLUS-11111.jpg", "SLUS-22222.jpg"},
         ""},
        {"no tool stops the tries", {"SLUS-11111", "SLUS-22222"}, {}, 3, 7, {"SLUS-11111.jpg"}, ""},
        {"no valid serial", {"abc", "SLUS-1234.5", nullptr}, {}, 1, 6, {}, ""},
        {"the second serial has the cover",
         {"junk", "SLUS-11111", "SLES-22222", "SLUS-33333"},
         {{"SLES-22222.jpg", 0, jpeg}},
         1,
         2,
         {"SLUS-11111.jpg", "SLES-22222.jpg"},
         "SLES-22222"},
    };
    for (const Case& c : cases) {
        FakeSource source{c.answers, {}, c.fallback};
        // Filled with text so that a failed fetch must be seen to empty it.
        char serial[16] = "junk";
        const int r = launcher_cover_fetch_sync(c.texts.data(), (int)c.texts.size(), dest.c_str(), &FakeSource::fetch,
                                                &source, serial);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(source.tried, c.tried) << c.what;
        EXPECT_STREQ(serial, c.serial) << c.what;
        // The download goes to this name first and is renamed to dest once accepted, so it must be
        // gone whether the fetch worked or not.
        EXPECT_FALSE(fs::exists(dest.string() + ".part")) << c.what;
        EXPECT_EQ(fs::exists(dest), c.result == 2) << c.what;
        if (c.result == 2) {
            EXPECT_EQ(read_file(dest), jpeg) << c.what;
        }
        // The next case has to start without a cover, or its check that dest doesn't exist would
        // fail. Removing a file that isn't there does no harm.
        fs::remove(dest);
    }

    FakeSource none;
    const char* one[] = {"SLUS-12345"};
    EXPECT_EQ(launcher_cover_fetch_sync(one, 0, dest.c_str(), &FakeSource::fetch, &none, nullptr), 6);
    EXPECT_EQ(launcher_cover_fetch_sync(nullptr, 1, dest.c_str(), &FakeSource::fetch, &none, nullptr), 6);
    // The folder, one slash and the filler add up to exactly 1025 characters, which is too long
    // for a destination and gives 8, as the empty and null ones do.
    const std::string long_dest = (dir / std::string(1025 - dir.path().string().size() - 1, 'd')).string();
    ASSERT_EQ(long_dest.size(), 1025u);
    EXPECT_EQ(launcher_cover_fetch_sync(one, 1, long_dest.c_str(), &FakeSource::fetch, &none, nullptr), 8);
    EXPECT_EQ(launcher_cover_fetch_sync(one, 1, "", &FakeSource::fetch, &none, nullptr), 8);
    EXPECT_EQ(launcher_cover_fetch_sync(one, 1, nullptr, &FakeSource::fetch, &none, nullptr), 8);
    // Bad arguments are refused before the fetch function is called, so none of the five calls may
    // have recorded a try.
    EXPECT_TRUE(none.tried.empty());
}

// A destination the rename cannot replace (an empty folder of that name): the download is
// dropped and what was there stays, instead of being removed to make room.
TEST(CoverArt, FailedRenameKeepsWhatWasThere) {
    TempDir dir;
    const fs::path dest = dir / "launcher-cover.jpg";
    fs::create_directory(dest);
    // The body is a valid picture, so everything up to the rename succeeds and the 8 can't come
    // from an earlier step.
    FakeSource source{{{"SLUS-12345.jpg", 0, read_file(jpeg_640x480(dir / "source.jpg"))}}, {}, 1};
    const char* texts[] = {"SLUS-12345"};
    char serial[16] = "junk";
    EXPECT_EQ(launcher_cover_fetch_sync(texts, 1, dest.c_str(), &FakeSource::fetch, &source, serial), 8);
    EXPECT_STREQ(serial, "");
    EXPECT_TRUE(fs::is_directory(dest));
    EXPECT_FALSE(fs::exists(dest.string() + ".part"));
}

// Blocks every fetch until released, so the test sees the job running.
struct GatedSource {
    // m guards both flags. entered tells the test that the job has reached the fetch; open tells
    // the fetch that it may return. One condition variable serves both directions, which is why
    // each side waits with a condition of its own.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;
    int result = LAUNCHER_COVER_FETCH_NO_TOOL;
    static int fetch(void* ctx, const char*, const char*) {
        auto* self = static_cast<GatedSource*>(ctx);
        std::unique_lock<std::mutex> lock(self->m);
        self->entered = true;
        self->cv.notify_all();
        // The condition is tested before sleeping and after each wake-up, so neither an early
        // release nor a stray wake-up breaks the wait.
        self->cv.wait(lock, [self] { return self->open; });
        return self->result;
    }
};

// take_finished answers 1 once per job, so this uses up that answer, and a later call returns 0.
// The result code stays available through the poll.
int wait_for_job() {
    while (!launcher_cover_job_take_finished()) std::this_thread::yield();
    return launcher_cover_job_poll(nullptr);
}

TEST(CoverArt, OneBackgroundJobAtATime) {
    TempDir dir;
    const std::string dest = (dir / "launcher-cover.jpg").string();
    GatedSource gate;
    const char* texts[] = {"SLUS-12345"};
    // An empty destination is refused at the start and leaves no job behind, so the next start
    // succeeds.
    EXPECT_EQ(launcher_cover_job_start(texts, 1, "", &GatedSource::fetch, &gate), 0);
    ASSERT_EQ(launcher_cover_job_start(texts, 1, dest.c_str(), &GatedSource::fetch, &gate), 1);
    {
        // Without this wait the checks below could run before the job's thread gets to the fetch.
        // Once entered is set, the job stays in state 1 until the gate opens.
        std::unique_lock<std::mutex> lock(gate.m);
        gate.cv.wait(lock, [&] { return gate.entered; });
    }
    EXPECT_EQ(launcher_cover_job_poll(nullptr), 1);
    EXPECT_EQ(launcher_cover_job_take_finished(), 0);
    // Refused because the first job is still held in its fetch.
    EXPECT_EQ(launcher_cover_job_start(texts, 1, dest.c_str(), &GatedSource::fetch, &gate), 0);
    {
        // The flag changes under the lock, so the waiting fetch can't miss it between testing the
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(gate.m);
        gate.open = true;
    }
    gate.cv.notify_all();
    EXPECT_EQ(wait_for_job(), 7);
    EXPECT_STREQ(launcher_cover_state_text(launcher_cover_job_poll(nullptr)),
                 "This system has no curl to fetch the cover with.");
    EXPECT_EQ(launcher_cover_job_take_finished(), 0);

    // A job that saves hands out its serial; one without serials ends with 6.
    FakeSource source{{{"SCUS-94163.jpg", 0, read_file(jpeg_640x480(dir / "source.jpg"))}}, {}, 1};
    // The last two texts are the same serial, so one try is expected, and "junk" is skipped.
    const char* two[] = {"junk", "scus_941.63", "SCUS94163"};
    ASSERT_EQ(launcher_cover_job_start(two, 3, dest.c_str(), &FakeSource::fetch, &source), 1);
    EXPECT_EQ(wait_for_job(), 2);
    char serial[16] = "junk";
    EXPECT_EQ(launcher_cover_job_poll(serial), 2);
    EXPECT_STREQ(serial, "SCUS-94163");
    EXPECT_EQ(source.tried, std::vector<std::string>{"SCUS-94163.jpg"});
    EXPECT_EQ(check(dest).w, 640);

    const char* none[] = {"nothing"};
    // A list without a usable serial still starts a job; the refusal arrives as its result. The
    // SCUS-94163 cover saved before doesn't turn that into a success.
    ASSERT_EQ(launcher_cover_job_start(none, 1, dest.c_str(), &FakeSource::fetch, &source), 1);
    EXPECT_EQ(wait_for_job(), 6);
}

// curl as a child against a local HTTPS server that trusts a certificate made here.
class CoverCurl : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests in this class run the real curl. A failed ASSERT in SetUp also keeps the test
        // body from running.
        ASSERT_TRUE(launcher_cover_tool_available()) << "/usr/bin/curl is needed";
        const fs::path cert = dir_ / "cert.pem", key = dir_ / "key.pem";
        // The URLs name the server by its IP address, so the certificate has to list that address
        // as a subject alternative name for curl to accept it.
        const vdz_test::ChildResult made =
            run_child({VDZ_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"});
        ASSERT_EQ(made.exit_status, 0) << made.err;
        fs::create_directory(site_);
        server_ = std::make_unique<vdz_test::RunningChild>(
            std::vector<std::string>{VDZ_PYTHON, VDZ_COVER_SERVER, site_.string(), cert.string(), key.string()});
        // The first fetch must not race the server's start, so wait until it reports that it is
        // ready.
        ASSERT_TRUE(server_->wait_for_output("ready")) << server_->err();
        ::setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
    }
    // The variable belongs to the whole test process and points into a folder that goes away with
    // this test, so it has to be removed again.
    void TearDown() override { ::unsetenv("CURL_CA_BUNDLE"); }

    // A tool that only leaves a mark that it ran.
    fs::path marking_tool() {
        const fs::path tool = dir_ / "mark.sh";
        write_file(tool, "#!/bin/sh\ntouch '" + (dir_ / "ran").string() + "'\n");
        // write_file makes an ordinary file; without the execute permission the script couldn't be
        // started as a tool.
        fs::permissions(tool, fs::perms::owner_all);
        return tool;
    }

    // dir_ has to be declared before site_, which is built from it. server_ comes last, so it is
    // destroyed first, before the folder it serves from is deleted.
    TempDir dir_;
    fs::path site_ = dir_ / "site";
    std::unique_ptr<vdz_test::RunningChild> server_;
};

TEST_F(CoverCurl, DownloadKeepsThePictureAndNotFoundKeepsNothing) {
    const std::string jpeg = read_file(jpeg_640x480(site_ / "SLUS-12345.jpg"));
    const fs::path out = dir_ / "cover.part";
    EXPECT_EQ(launcher_cover_fetch_curl(nullptr, "https://127.0.0.1/SLUS-12345.jpg", out.c_str()), 0);
    EXPECT_EQ(read_file(out), jpeg);
    EXPECT_FALSE(fs::exists(out.string() + ".code"));

    // out still holds the picture from the first download. It has to be gone after the not-found
    // answer, or a caller could take the old file for the new cover.
    EXPECT_EQ(launcher_cover_fetch_curl(nullptr, "https://127.0.0.1/SLUS-99999.jpg", out.c_str()), 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out.string() + ".code"));
}

TEST_F(CoverCurl, WholeFetchThroughCurlSavesTheCover) {
    const std::string jpeg = read_file(jpeg_640x480(site_ / "SLES-22222.jpg"));
    // The server delivers this page as a successful download under a .jpg name. The fetch has to
    // notice that it isn't a picture and go on to the next serial.
    write_file(site_ / "SLUS-11111.jpg", "<html>" + std::string(2000, ' ') + "</html>");
    // The real URL's file name, fetched from the local server.
    const LauncherCoverFetchFn local = [](void*, const char* url, const char* out) {
        const std::string u = url;
        const std::string local_url = "https://127.0.0.1/" + u.substr(u.rfind('/') + 1);
        return launcher_cover_fetch_curl(nullptr, local_url.c_str(), out);
    };
    const fs::path dest = dir_ / "launcher-cover.jpg";
    write_file(dest, "old cover");
    // The three outcomes in a row: a page instead of a picture, a file the server doesn't have,
    // and the cover. The old cover is replaced once the third one has been accepted.
    const char* texts[] = {"SLUS-11111", "SCUS-00000", "sles_222.22"};
    char serial[16] = {};
    EXPECT_EQ(launcher_cover_fetch_sync(texts, 3, dest.c_str(), local, nullptr, serial), 2);
    EXPECT_STREQ(serial, "SLES-22222");
    EXPECT_EQ(read_file(dest), jpeg);
    for (const char* left : {".part", ".part.code"}) EXPECT_FALSE(fs::exists(dest.string() + left)) << left;
}

TEST_F(CoverCurl, UrlsOutsideTheAllowlistNeverStartTheTool) {
    const fs::path tool = marking_tool();
    const fs::path out = dir_ / "cover.part";
    // 172 characters, all of them allowed ones, so the length is the one thing wrong with it.
    const std::string long_url = "https://127.0.0.1/" + std::string(150, 'a') + ".jpg";
    // Apart from the long one, the faults are the wrong scheme, a query, a port, a space, percent
    // signs and no host at all. Each URL goes through the marking tool and through the real entry
    // point, and both must answer 2.
    for (const char* url : {"http://127.0.0.1/SLUS-12345.jpg", "https://127.0.0.1/SLUS-12345.jpg?x=1",
                            "https://127.0.0.1:443/SLUS-12345.jpg", "https://127.0.0.1/a b.jpg",
                            "https://127.0.0.1/%2e%2e/x.jpg", "https://", "ftp://127.0.0.1/x.jpg", long_url.c_str()}) {
        EXPECT_EQ(launcher_cover::fetch_with_tool(tool.c_str(), 30000, url, out.c_str()), 2) << url;
        EXPECT_EQ(launcher_cover_fetch_curl(nullptr, url, out.c_str()), 2) << url;
    }
    EXPECT_EQ(launcher_cover::fetch_with_tool(tool.c_str(), 30000, "https://127.0.0.1/a.jpg", ""), 2);
    // Has to be checked before the good URL below, because that call creates the mark. It covers
    // the empty output path as well.
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
    // The gate itself lets a good URL through to the tool.
    EXPECT_EQ(launcher_cover::fetch_with_tool(tool.c_str(), 30000, "https://127.0.0.1/a.jpg", out.c_str()), 2);
    // The call above also answered 2, since the script downloads nothing and prints no status; the
    // mark is what tells it apart from a refusal. A tool that can't be started gives 3.
    EXPECT_TRUE(fs::exists(dir_ / "ran"));
    EXPECT_EQ(launcher_cover::fetch_with_tool((dir_ / "absent").c_str(), 30000, "https://127.0.0.1/a.jpg", out.c_str()),
              3);
}

TEST_F(CoverCurl, StallingToolIsKilledAndLeavesNoFile) {
    // It writes part of the picture and a status, then hangs; the output path is its 11th
    // argument.
    const fs::path tool = dir_ / "stall.sh";
    // The braces are needed because the shell reads $11 as $1 followed by a 1. exec turns the
    // shell into the sleep, so killing that one process ends the tool and leaves no child behind.
    write_file(tool, "#!/bin/sh\nprintf 'partial' > \"${11}\"\nprintf 200\nexec sleep 60\n");
    fs::permissions(tool, fs::perms::owner_all);
    const fs::path out = dir_ / "cover.part";
    // The limit is 300 here instead of 30000, so the test doesn't sit through the sleep. The tool
    // has already printed 200, but a status from a tool that had to be killed doesn't count, and
    // the partial file is removed.
    EXPECT_EQ(launcher_cover::fetch_with_tool(tool.c_str(), 300, "https://127.0.0.1/SLUS-12345.jpg", out.c_str()), 2);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out.string() + ".code"));
}

} // namespace
