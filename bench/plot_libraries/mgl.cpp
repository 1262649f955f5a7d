// MathGL: mglGraph into its own image, copy to wxBitmap; and wxMathGL widget. Timed.
#include "common.h"
#include <wx/wx.h>
#include <wx/dcmemory.h>
#undef _
#include <mgl2/mgl.h>
#include <mgl2/wx.h>
#include <mgl2/thread.h>

// Times MathGL in two settings: an mglGraph rendering into its own image, and the wxMathGL widget
// in a shown frame. Both go through plotFrame(), which the widget reaches via drawCb(). OnInit()
// fills D, steps through combinations of quality and thread count, and for the default one also
// times the copy to a wxBitmap and the file exports. The widget test is queued to run once the
// event loop is active. Setting ONCE replaces the timed image runs with a single frame each.
static Data D;
static const char* NAMES[NCURVE] = {"channel A", "channel B", "channel C"};
static const char* PENS[NCURVE] = {"{xC81E1E}", "{x1E781E}", "{x1E3CC8}"};
static mglData MX[NCURVE], MY[NCURVE];

static void plotFrame(mglGraph& gr) {
    for (int c = 0; c < NCURVE; ++c) { MX[c].Set(D.x[c].data(), NPT); MY[c].Set(D.y[c].data(), NPT); }  // live data copy
    gr.Clf('w');
    static const char* E = getenv("MGLOPT");
    // Bit mask read on the first call and kept for the whole run. The default 7 switches on all
    // three adjustments below; 5 would keep the plot area and the unrotated text but leave the
    // font size alone.
    static int opt = E ? atoi(E) : 7;
    if (opt & 1) gr.InPlot(0.08, 0.98, 0.10, 0.95, false);  // fill the 1200x600 like the others
    if (opt & 2) gr.SetFontSize(2.6);
    if (opt & 4) gr.SetRotatedText(false);
    gr.SetRanges(X0, X1, Y0, Y1);
    // Tick steps of 1.25 in x and 0.375 in y split each axis into eight intervals, like the
    // hand-drawn plot.
    gr.SetTicks('x', (X1 - X0) / 8, 0);
    gr.SetTicks('y', (Y1 - Y0) / 8, 0);
    gr.Box();
    gr.Axis("xy");
    gr.Label('x', "Time [s]", 0);
    gr.Label('y', "Value [units]", 0);
    // Legend entries stay in the graph between frames, so without this call each frame would add
    // another three.
    gr.ClearLegend();
    for (int c = 0; c < NCURVE; ++c) {
        gr.Plot(MX[c], MY[c], PENS[c]);
        gr.AddLegend(NAMES[c], PENS[c]);
    }
    gr.Legend(3, "#");
}

static int drawCb(mglGraph* gr) { plotFrame(*gr); return 0; }

class App : public wxApp {
public:
    bool OnInit() override {
        setvbuf(stdout, nullptr, _IOLBF, 0);
        D = makeData();
        wxInitAllImageHandlers();
        bool once = getenv("ONCE") != nullptr;
        std::printf("MathGL version %g, mglNumThr default %d, threads now %d\n", double(MGL_VER_MAJOR) + MGL_VER_MINOR / 10.0, mglNumThr, countThreads());
        wxBitmap target(W, H, 24);
        // One measured combination. A thr of 0 stands for the library's default thread count.
        struct V { const char* name; int qual; int thr; };
        for (V v : {V{"quality 2 (NORM, default)", MGL_DRAW_NORM, 0}, V{"quality 1 (FAST)", MGL_DRAW_FAST, 0},
                    V{"quality 6 (NORM|LMEM)", MGL_DRAW_NORM | MGL_DRAW_LMEM, 0}, V{"quality 5 (FAST|LMEM)", MGL_DRAW_FAST | MGL_DRAW_LMEM, 0},
                    V{"quality 2, 1 thread", MGL_DRAW_NORM, 1}, V{"quality 5, 1 thread", MGL_DRAW_FAST | MGL_DRAW_LMEM, 1}}) {
            // Initialised on the first pass, before any mgl_set_num_thr() call here has changed
            // mglNumThr. Later passes can therefore return to the original default.
            static int defThr = mglNumThr;
            mgl_set_num_thr(v.thr ? v.thr : defThr);
            mglGraph gr(0, W, H);
            gr.SetQuality(v.qual);
            char name[128];
            std::snprintf(name, sizeof name, "mgl draw+GetRGB: %s", v.name);
            // Finish() and GetRGB() belong to the timed part, so the figure covers the way to a
            // finished RGB buffer and not just the plot commands.
            if (!once) timeIt(name, [&] { plotFrame(gr); gr.Finish(); volatile const unsigned char* p = gr.GetRGB(); (void)p; });
            else { plotFrame(gr); gr.Finish(); gr.GetRGB(); }
            // Only the first table entry meets both conditions, so the copy and export tests run
            // once and their output files are not overwritten by later variants.
            if (v.qual == MGL_DRAW_NORM && v.thr == 0) {
                // copy RGB buffer -> wxImage -> wxBitmap -> blit into a wxMemoryDC
                const unsigned char* rgb = gr.GetRGB();
                if (!once) timeIt("  copy: RGB -> wxImage -> wxBitmap -> memDC blit", [&] {
                    // The buffer belongs to gr, and the final true stops wxImage from freeing it.
                    // gr must therefore outlive img.
                    wxImage img(W, H, const_cast<unsigned char*>(rgb), true);  // static data, no copy
                    wxBitmap b(img);
                    wxMemoryDC mdc(target);
                    mdc.DrawBitmap(b, 0, 0);
                });
                if (!once) timeIt("  copy: ConvertFromGraph() (libmgl-wx)", [&] { wxBitmap b = ConvertFromGraph(gr.Self()); });
                wxImage img(W, H, const_cast<unsigned char*>(rgb), true);
                img.SaveFile("out_mgl_rgb.png", wxBITMAP_TYPE_PNG);
                auto t0 = std::chrono::steady_clock::now();
                gr.WritePNG("out_mgl.png", "", false);
                auto t1 = std::chrono::steady_clock::now();
                gr.WriteSVG("out_mgl.svg");
                auto t2 = std::chrono::steady_clock::now();
                std::printf("  export WritePNG %.1f ms, WriteSVG %.1f ms\n",
                            std::chrono::duration<double, std::milli>(t1 - t0).count(),
                            std::chrono::duration<double, std::milli>(t2 - t1).count());
            }
            std::printf("  threads now %d, children %d\n", countThreads(), countChildren());
        }
        mgl_set_num_thr(0);
        // ---- wxMathGL widget in a shown frame ----
        frame = new wxFrame(nullptr, wxID_ANY, "mgl");
        mgl = new wxMathGL(frame);
        mgl->SetSize(W, H);
        mgl->SetDraw(drawCb);
        std::printf("wxMathGL graph quality %d, size %dx%d\n", mgl_get_quality(mgl->GetGraph()), mgl_get_width(mgl->GetGraph()), mgl_get_height(mgl->GetGraph()));
        frame->SetClientSize(W, H);
        frame->Show();
        // once is captured by value because the lambda runs after OnInit() has returned and its
        // locals are gone.
        CallAfter([this, once] { runWidget(once); });
        return true;
    }
    void runWidget(bool once) {
        using clk = std::chrono::steady_clock;
        // Waits at most three seconds for the widget to appear; the measurement goes ahead either
        // way.
        auto lim = clk::now() + std::chrono::seconds(3);
        while (clk::now() < lim && !mgl->IsShownOnScreen()) wxYield();
        // wxMathGL's own Update() redraws the graph and hides the base class method, so the
        // qualified call is needed to carry out the pending paint at once. With ONCE set, two
        // frames are measured, but timeIt() still runs its warm-ups first.
        timeIt("wxMathGL: Update() + wxWindow::Update()", [&] { mgl->Update(); mgl->wxWindow::Update(); }, once ? 2 : FRAMES);
        frame->Destroy();
    }
    wxFrame* frame = nullptr;
    wxMathGL* mgl = nullptr;
};
wxIMPLEMENT_APP(App);
