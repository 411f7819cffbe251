// The notice's words and its fading, without a window: the words are those
// of the lines face tracking prints, and a new line replaces the one shown.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "face_report.h"
#include "notice.h"

static std::string text_of(const FaceReport& report)
{
    char text[256];
    report_text(report, text, sizeof text);
    return text;
}

struct LineCase {
    FaceReport report;
    const char* line;
};

TEST(ReportText, EachSituationHasItsLine)
{
    const LineCase CASES[] = {
        {{WEBCAM_OFF, 1, 0, 0, "PipeWire is not running"},
         "face tracking is off: could not open the webcam: PipeWire is not running"},
        {{WEBCAM_NO_PICTURE, 1, 0, 0, nullptr}, "webcam: no picture yet; is it switched on?"},
        {{WEBCAM_UNREADABLE, 1, 0, 0, nullptr}, "webcam: the camera offers no picture format Pelvora reads"},
        {{WEBCAM_NO_FACE, 1, 0, 0, nullptr}, "webcam: no face in view"},
        {{WEBCAM_FACE, 1, 20.2f, 9.0f, nullptr}, "webcam: there you are (turned 20 degrees, 9 up)"},
        {{WEBCAM_FACE, 1, -3.6f, 11.7f, nullptr}, "webcam: there you are (turned -4 degrees, 12 up)"},
        // Told as no picture by the watcher: no words of its own.
        {{WEBCAM_NO_PIPEWIRE, 1, 0, 0, nullptr}, ""},
    };
    for (const LineCase& c : CASES) EXPECT_EQ(text_of(c.report), c.line) << "situation " << c.report.report;
    // A situation added with its line needs its words here.
    const WebcamSituation SITUATIONS[] = {
#define SITUATION_NAME(name, ...) name,
        WEBCAM_SITUATIONS(SITUATION_NAME)
#undef SITUATION_NAME
    };
    for (WebcamSituation s : SITUATIONS) {
        bool pinned = false;
        for (const LineCase& c : CASES) pinned = pinned || c.report.report == s;
        EXPECT_TRUE(pinned) << "situation " << s << " (" << text_of({s, 1, 0, 0, "why"}) << ") has no case here";
    }
}

TEST(ReportText, ALongReasonIsCutToTheBuffer)
{
    const std::string reason(600, 'x');
    char text[64];
    memset(text, '#', sizeof text);
    report_text({WEBCAM_OFF, 1, 0, 0, reason.c_str()}, text, sizeof text);
    ASSERT_EQ(strlen(text), sizeof text - 1);
    EXPECT_EQ(std::string(text).rfind("face tracking is off: ", 0), 0u);
}

TEST(NoticeTake, ShowsEachNewLineOnceAndTheNewestReplacesTheOld)
{
    Notice notice = {};
    // The sample before face tracking has said anything.
    EXPECT_FALSE(notice_take(&notice, FaceReport{}));
    EXPECT_STREQ(notice.text, "");

    EXPECT_TRUE(notice_take(&notice, {WEBCAM_NO_FACE, 1, 0, 0, nullptr}));
    EXPECT_STREQ(notice.text, "webcam: no face in view");
    EXPECT_LT(notice.since, 0) << "the age starts at the notice's first drawing";

    // Every frame copies the same sample again: nothing new to show.
    notice.since = 12.5;
    EXPECT_FALSE(notice_take(&notice, {WEBCAM_NO_FACE, 1, 0, 0, nullptr}));
    EXPECT_EQ(notice.since, 12.5);

    EXPECT_TRUE(notice_take(&notice, {WEBCAM_FACE, 2, 5.2f, 8.9f, nullptr}));
    EXPECT_STREQ(notice.text, "webcam: there you are (turned 5 degrees, 9 up)");
    EXPECT_LT(notice.since, 0);

    // Two lines between two frames: the frame sees only the newer, which may
    // be the same report as before with other angles; it is shown anew.
    EXPECT_TRUE(notice_take(&notice, {WEBCAM_FACE, 4, -30.0f, 2.0f, nullptr}));
    EXPECT_STREQ(notice.text, "webcam: there you are (turned -30 degrees, 2 up)");
}

TEST(NoticeOpacity, HoldsThenFadesEvenlyToNothing)
{
    struct Age {
        double age_s;
        float opacity;
    };
    const Age AGES[] = {{0.0, 1.0f}, {2.0, 1.0f}, {NOTICE_HOLD_S - 0.01, 1.0f},
                        {NOTICE_HOLD_S + NOTICE_FADE_S * 0.25, 0.75f}, {NOTICE_HOLD_S + NOTICE_FADE_S * 0.5, 0.5f},
                        {NOTICE_HOLD_S + NOTICE_FADE_S, 0.0f}, {60.0, 0.0f}, {1e9, 0.0f}};
    for (const Age& a : AGES) EXPECT_NEAR(notice_opacity(a.age_s), a.opacity, 1e-5f) << "at " << a.age_s << " s";
    // As a reader sees it: at full strength for three seconds at least, long
    // enough to read the line, then fading out over half a second or more,
    // not blinking off, and gone by five.
    float last = 1.0f;
    double last_full = -1, first_gone = -1;
    for (int step = 0; step <= 800; step++) {
        const double age = step * 0.01;
        const float now = notice_opacity(age);
        ASSERT_LE(now, last) << "brighter again at " << age << " s";
        ASSERT_GE(now, 0.0f);
        if (now == 1.0f) last_full = age;
        if (now == 0.0f && first_gone < 0) first_gone = age;
        last = now;
    }
    EXPECT_GE(last_full, 3.0);
    EXPECT_GE(first_gone - last_full, 0.5);
    EXPECT_GE(first_gone, 0.0) << "still showing after 8 s";
    EXPECT_LE(first_gone, 5.0);
}
