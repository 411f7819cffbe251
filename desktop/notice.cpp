#include "notice.h"

static const int MARGIN = 10;      // from the window's edges
static const int PAD_X = 8, PAD_Y = 4;
// Dark enough under white text on the bright sky, light enough to leave the
// grass or trees behind it in view.
static const Color BAND = {0, 0, 0, 120};

bool notice_take(Notice* notice, const FaceReport& report)
{
    if (report.number == notice->number) return false;
    notice->number = report.number;
    report_text(report, notice->text, sizeof notice->text);
    notice->since = -1;
    return true;
}

float notice_opacity(double age_s)
{
    if (age_s < NOTICE_HOLD_S) return 1.0f;
    if (age_s >= NOTICE_HOLD_S + NOTICE_FADE_S) return 0.0f;
    return 1.0f - (float)((age_s - NOTICE_HOLD_S) / NOTICE_FADE_S);
}

NoticeLayout notice_layout(int text_width)
{
    NoticeLayout layout;
    layout.band = {(float)MARGIN, (float)MARGIN, (float)(text_width + 2 * PAD_X),
                   (float)(NOTICE_FONT_SIZE + 2 * PAD_Y)};
    layout.text_x = MARGIN + PAD_X;
    layout.text_y = MARGIN + PAD_Y;
    return layout;
}

void draw_notice(Notice* notice)
{
    if (notice->text[0] == '\0') return;
    // The age counts from the first frame that shows it, in real seconds:
    // however slowly frames come, the words stay up long enough to read.
    const double now = GetTime();
    if (notice->since < 0) notice->since = now;
    const float opacity = notice_opacity(now - notice->since);
    if (opacity <= 0.0f) {
        notice->text[0] = '\0';
        return;
    }
    const NoticeLayout layout = notice_layout(MeasureText(notice->text, NOTICE_FONT_SIZE));
    DrawRectangleRec(layout.band, Fade(BAND, opacity * (float)BAND.a / 255.0f));
    DrawText(notice->text, layout.text_x, layout.text_y, NOTICE_FONT_SIZE, Fade(WHITE, opacity));
}
