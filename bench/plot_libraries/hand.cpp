// Hand-drawn plot with wxGraphicsContext, timed.
#include "common.h"
#include <wx/wx.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/dcmemory.h>

// Draws the benchmark plot with plain wxGraphicsContext calls and times it, first into a memory
// bitmap and then in a shown window. OnInit() fills D, which drawFrame() reads, runs the
// off-screen variants and saves the last picture. It then shows a PlotWin and queues
// runPaintTest(), which triggers repaints and learns from the window's paint counter whether they
// happened. CHUNK is shared by both halves, so the value left by the off-screen tests also governs
// the window paints.
static Data D;
static const wxColour COL[NCURVE] = {wxColour(200, 30, 30), wxColour(30, 120, 30), wxColour(30, 60, 200)};
static const char* NAMES[NCURVE] = {"channel A", "channel B", "channel C"};

// Draws the whole frame into gc (w x h). usePath: path of lines vs StrokeLines
static int CHUNK = 0; // >0: StrokeLines in chunks of CHUNK points
// D must be filled before the first call. The function sets each pen, brush and font it draws
// with, so it does not depend on what the context held before. It does not take ownership of gc.
static void drawFrame(wxGraphicsContext* gc, int w, int h, bool usePath, bool aa) {
    gc->SetAntialiasMode(aa ? wxANTIALIAS_DEFAULT : wxANTIALIAS_NONE);
    // Margins in pixels around the plot area. At 1200 x 600 they leave pw = 1100 and ph = 510.
    const double L = 80, R = 20, T = 30, B = 60;
    const double pw = w - L - R, ph = h - T - B;
    // background
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->DrawRectangle(0, 0, w, h);
    // frame box
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->SetPen(wxPen(*wxBLACK, 1));
    gc->DrawRectangle(L, T, pw, ph);
    wxFont font(wxFontInfo(9).Family(wxFONTFAMILY_SWISS));
    gc->SetFont(font, *wxBLACK);
    auto px = [&](double x) { return L + (x - X0) / (X1 - X0) * pw; };
    // Pixel y grows downwards, so the value axis is flipped: Y1 lands on the top edge T and Y0 on
    // T + ph. For example y = 0 gives 30 + 1.5 / 3 * 510 = 285.
    auto py = [&](double y) { return T + (Y1 - y) / (Y1 - Y0) * ph; };
    // ticks + labels: 9 ticks (8 intervals) per axis
    wxGraphicsPath tp = gc->CreatePath();
    for (int i = 0; i <= 8; ++i) {
        // Ticks are spaced evenly in data units and then mapped to pixels. For i = 2, xv is 2.5
        // and X is 80 + 0.25 * 1100 = 355.
        double xv = X0 + (X1 - X0) * i / 8.0, yv = Y0 + (Y1 - Y0) * i / 8.0;
        double X = px(xv), Y = py(yv);
        tp.MoveToPoint(X, T + ph); tp.AddLineToPoint(X, T + ph - 6);
        tp.MoveToPoint(L, Y); tp.AddLineToPoint(L + 6, Y);
        wxString sx = wxString::Format("%.2f", xv), sy = wxString::Format("%.3f", yv);
        double tw, th;
        gc->GetTextExtent(sx, &tw, &th);
        gc->DrawText(sx, X - tw / 2, T + ph + 4);
        gc->GetTextExtent(sy, &tw, &th);
        gc->DrawText(sy, L - tw - 4, Y - th / 2);
    }
    // The tick marks of both axes were gathered in one path, so a single stroke call draws them
    // with the pen set for the frame box.
    gc->StrokePath(tp);
    // axis titles
    {
        wxFont tf(wxFontInfo(11).Family(wxFONTFAMILY_SWISS).Bold());
        gc->SetFont(tf, *wxBLACK);
        double tw, th;
        gc->GetTextExtent("Time [s]", &tw, &th);
        gc->DrawText("Time [s]", L + pw / 2 - tw / 2, h - th - 8);
        gc->GetTextExtent("Value [units]", &tw, &th);
        // The angle turns the text to run upwards from its starting point. Starting half the text
        // width below the middle of the axis therefore centres it.
        gc->DrawText("Value [units]", 8, T + ph / 2 + tw / 2, M_PI / 2);
    }
    // curves, clipped to plot area
    gc->PushState();
    // Noise can push a sample outside Y0..Y1, and the clip keeps it off the margins. PopState()
    // below lifts the clip again, so each PushState() needs its match.
    gc->Clip(L, T, pw, ph);
    // The buffer survives between frames, so its allocation falls in the first warm-up call and
    // not in a measured frame. Its size is fixed at NPT, and the loop below writes exactly that
    // many points.
    static std::vector<wxPoint2DDouble> pts(NPT);
    for (int c = 0; c < NCURVE; ++c) {
        gc->SetPen(wxPen(COL[c], 1));
        if (usePath) {
            wxGraphicsPath p = gc->CreatePath();
            p.MoveToPoint(px(D.x[c][0]), py(D.y[c][0]));
            for (int i = 1; i < NPT; ++i) p.AddLineToPoint(px(D.x[c][i]), py(D.y[c][i]));
            gc->StrokePath(p);
        } else {
            for (int i = 0; i < NPT; ++i) pts[i] = wxPoint2DDouble(px(D.x[c][i]), py(D.y[c][i]));
            // Neighbouring chunks share one point, which is why the step is CHUNK - 1; a step of
            // CHUNK would leave gaps in the curve. With CHUNK = 64 the starts are 0, 63, 126 and
            // so on up to 2394, and the last chunk holds the remaining 6 points. Stopping before
            // NPT - 1 guarantees that the last chunk has at least two points. CHUNK must be 0 or
            // at least 2, since 1 would give a step of zero.
            if (CHUNK > 0)
                for (int i = 0; i < NPT - 1; i += CHUNK - 1) gc->StrokeLines(std::min(CHUNK, NPT - i), pts.data() + i);
            else
                gc->StrokeLines(NPT, pts.data());
        }
    }
    gc->PopState();
    // legend
    gc->SetFont(font, *wxBLACK);
    // Anchors the legend to the top right corner of the plot area. At full size lx is 1040, so the
    // 130 pixel box ends at 1170, 10 pixels inside the right edge.
    double lx = L + pw - 140, ly = T + 10;
    gc->SetPen(wxPen(*wxBLACK, 1));
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->DrawRectangle(lx, ly, 130, 3 * 18 + 8);
    for (int c = 0; c < NCURVE; ++c) {
        // Centre line of an 18 pixel row; the three rows fall at y = 53, 71 and 89. The sample
        // line and the vertically centred name both use it.
        double yy = ly + 4 + 18 * c + 9;
        gc->SetPen(wxPen(COL[c], 2));
        gc->StrokeLine(lx + 6, yy, lx + 36, yy);
        double tw, th;
        gc->GetTextExtent(NAMES[c], &tw, &th);
        gc->DrawText(NAMES[c], lx + 42, yy - th / 2);
    }
}

// Window that redraws the whole plot on each paint event and records the outcome. runPaintTest()
// compares paints before and after a request to see whether a paint took place, then reads
// lastPaintMs for its cost.
class PlotWin : public wxWindow {
public:
    PlotWin(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(W, H)) {
        // Tells wxWidgets not to erase the background before the paint event. That works because
        // drawFrame() starts by filling the full rectangle with white.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &PlotWin::OnPaint, this);
    }
    int paints = 0;
    double lastPaintMs = 0;
    std::vector<double> paintMs;
    void OnPaint(wxPaintEvent&) {
        auto t0 = std::chrono::steady_clock::now();
        wxPaintDC pdc(this);
        {
            // The inner scope destroys the wxGCDC before the clock is read, so the time includes
            // flushing its drawing to the paint DC. Releasing pdc itself comes later and is not
            // counted.
            wxGCDC gdc(pdc);
            drawFrame(gdc.GetGraphicsContext(), W, H, false, true);
        }
        lastPaintMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++paints;
    }
};

class App : public wxApp {
public:
    bool OnInit() override {
        // Line buffering gets each result out as soon as it is complete, even when stdout is a
        // pipe or a file.
        setvbuf(stdout, nullptr, _IOLBF, 0);
        D = makeData();
        wxInitAllImageHandlers();
        std::printf("wx: %s, graphics renderer: %s\n", (const char*)wxString(wxVERSION_STRING).utf8_str(),
                    (const char*)wxGraphicsRenderer::GetDefaultRenderer()->GetName().utf8_str());
        wxBitmap bmp(W, H, 24);
        wxMemoryDC mdc(bmp);
        timeIt("hand: GC on wxMemoryDC, StrokeLines, AA", [&] {
            // The context is created and deleted inside the timed callback, so each frame pays for
            // setup and flush as well as drawing. The create+delete test further down measures
            // that share alone.
            wxGraphicsContext* gc = wxGraphicsContext::Create(mdc);
            drawFrame(gc, W, H, false, true);
            delete gc;  // flushes
        });
        timeIt("hand: GC on wxMemoryDC, path of lines, AA", [&] {
            wxGraphicsContext* gc = wxGraphicsContext::Create(mdc);
            drawFrame(gc, W, H, true, true);
            delete gc;
        });
        timeIt("hand: GC on wxMemoryDC, StrokeLines, no AA", [&] {
            wxGraphicsContext* gc = wxGraphicsContext::Create(mdc);
            drawFrame(gc, W, H, false, false);
            delete gc;
        });
        // Shows how the number of StrokeLines calls affects the cost. For 2400 points the sizes
        // 16, 64 and 256 need 160, 39 and 10 calls per curve.
        for (int ch : {16, 64, 256}) {
            CHUNK = ch;
            timeIt(wxString::Format("hand: GC on wxMemoryDC, StrokeLines chunk %d, AA", ch).c_str(), [&] {
                wxGraphicsContext* gc = wxGraphicsContext::Create(mdc);
                drawFrame(gc, W, H, false, true);
                delete gc;
            });
        }
        // The next test draws nothing, so this value matters for the window paints later, which
        // also take the StrokeLines branch.
        CHUNK = 64;
        timeIt("hand: GC create+delete only (no drawing)", [&] {
            wxGraphicsContext* gc = wxGraphicsContext::Create(mdc);
            delete gc;
        });
        // The bitmap has to be released from the memory DC before it is saved and converted.
        mdc.SelectObject(wxNullBitmap);
        bmp.SaveFile("out_hand.png", wxBITMAP_TYPE_PNG);
        // sanity: count non-white pixels
        {
            wxImage img = bmp.ConvertToImage();
            long nw = 0; const unsigned char* p = img.GetData();
            for (long i = 0; i < (long)W * H; ++i) if (p[3 * i] != 255 || p[3 * i + 1] != 255 || p[3 * i + 2] != 255) ++nw;
            std::printf("hand: non-white pixels in memory bitmap: %ld\n", nw);
        }

        // ---- shown window, wxGCDC in paint handler ----
        frame = new wxFrame(nullptr, wxID_ANY, "hand", wxDefaultPosition, wxDefaultSize);
        win = new PlotWin(frame);
        frame->SetClientSize(W, H);
        frame->Show();
        // Deferred because the paint test needs a running event loop, which starts only after
        // OnInit() has returned true.
        CallAfter([this] { runPaintTest(); });
        return true;
    }
    void runPaintTest() {
        using clk = std::chrono::steady_clock;
        // let window map and first paint happen
        auto tEnd = clk::now() + std::chrono::seconds(5);
        while (win->paints == 0 && clk::now() < tEnd) wxYield();
        std::printf("window shown, first paint done: %s\n", win->paints ? "yes" : "NO");
        // 1) Refresh()+Update(): synchronous?
        int sync = 0;
        std::vector<double> ms, inPaint;
        // Warm-up rounds count towards sync, which matches the printed total, but their times are
        // dropped.
        for (int i = 0; i < WARM + FRAMES; ++i) {
            int before = win->paints;
            auto t0 = clk::now();
            win->Refresh();
            win->Update();
            auto t1 = clk::now();
            bool painted = win->paints > before;
            if (painted) ++sync;
            // lastPaintMs is taken only when this round painted; otherwise it would still hold the
            // value of an earlier paint.
            if (i >= WARM) { ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count()); if (painted) inPaint.push_back(win->lastPaintMs); }
        }
        Stats s = stats(ms);
        std::printf("%-48s median %8.3f ms  worst %8.3f ms  (painted synchronously %d/%d)\n",
                    "hand: wxGCDC paint via Refresh()+Update()", s.median, s.worst, sync, WARM + FRAMES);
        if (!inPaint.empty()) { Stats p = stats(inPaint); std::printf("%-48s median %8.3f ms  worst %8.3f ms\n", "hand:   time inside OnPaint", p.median, p.worst); }
        // 2) Refresh() then pump the event loop until paint arrives (frame-clock path)
        ms.clear(); inPaint.clear();
        int lost = 0;
        for (int i = 0; i < WARM + FRAMES; ++i) {
            int before = win->paints;
            auto t0 = clk::now();
            win->Refresh();
            // Caps the wait at 500 ms, so a paint that never arrives is counted as lost instead of
            // hanging the test. The capped wait still enters ms and can show up as the worst time.
            auto lim = t0 + std::chrono::milliseconds(500);
            while (win->paints == before && clk::now() < lim) wxTheApp->Yield(true);
            auto t1 = clk::now();
            if (win->paints == before) ++lost;
            if (i >= WARM) { ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count()); inPaint.push_back(win->lastPaintMs); }
        }
        s = stats(ms);
        std::printf("%-48s median %8.3f ms  worst %8.3f ms  (lost %d)\n", "hand: Refresh() -> paint via event loop", s.median, s.worst, lost);
        Stats p = stats(inPaint);
        std::printf("%-48s median %8.3f ms  worst %8.3f ms\n", "hand:   time inside OnPaint", p.median, p.worst);
        // Destroying the only top-level window lets the event loop end and the program exit. The
        // frame also destroys win, its child.
        frame->Destroy();
    }
    wxFrame* frame = nullptr;
    PlotWin* win = nullptr;
};
wxIMPLEMENT_APP(App);
