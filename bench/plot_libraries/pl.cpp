// PLplot wxWidgets binding (wxPLplotstream over a wxDC), timed.
#include "common.h"
#include <wx/wx.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wxPLplotstream.h>
#include <plplot.h>

// Times PLplot drawing through its wxWidgets binding into a memory bitmap, then exports the same
// frame through file devices. OnInit() fills D and tries three kinds of DC, each with both text
// settings. For each it checks which pixels a frame touches, times full frames and buffer replays,
// and saves a picture. setColours() must run on a stream before plotFrame(), which refers to
// colours by index. No window is shown, so the program ends its own event loop.
static Data D;
static const char* NAMES[NCURVE] = {"channel A", "channel B", "channel C"};

// Index 0 is the background, 1 the axes and text, and 2 to 4 the curves. plotFrame() relies on
// this layout when it picks 2 + c and fills the legend colours.
static void setColours(plstream& p) {
    p.scol0(0, 255, 255, 255);  // background
    p.scol0(1, 0, 0, 0);        // axes/text
    p.scol0(2, 200, 30, 30);
    p.scol0(3, 30, 120, 30);
    p.scol0(4, 30, 60, 200);
}

// one frame: clear (page advance), box with 8 intervals per axis + labels, 3 lines, legend
static void plotFrame(plstream& p) {
    p.adv(0);
    // Viewport edges are fractions of the page, with y measured from the bottom. On a 1200 x 600
    // page the plot spans 96 to 1176 pixels across and 72 to 564 pixels up.
    p.vpor(0.08, 0.98, 0.12, 0.94);
    p.wind(X0, X1, Y0, Y1);
    p.col0(1);
    // Major ticks come every 1.25 in x and 0.375 in y. The extra v writes the y labels upright
    // instead of along the axis.
    p.box("bcnst", (X1 - X0) / 8, 0, "bcnstv", (Y1 - Y0) / 8, 0);
    p.lab("Time [s]", "Value [units]", "");
    for (int c = 0; c < NCURVE; ++c) {
        p.col0(2 + c);
        p.line(NPT, D.x[c].data(), D.y[c].data());
    }
    // The legend arrays hold one entry per curve and are written out for three. A further curve
    // needs a value in each of them as well as a colour in setColours().
    PLINT opt[NCURVE] = {PL_LEGEND_LINE, PL_LEGEND_LINE, PL_LEGEND_LINE};
    PLINT tcol[NCURVE] = {1, 1, 1}, lcol[NCURVE] = {2, 3, 4}, lsty[NCURVE] = {1, 1, 1};
    PLFLT lw[NCURVE] = {2, 2, 2};
    PLFLT lwid, lhei;
    p.col0(1);
    // The null arguments belong to box and symbol entries, which are not needed because each entry
    // is of the line type.
    p.legend(&lwid, &lhei, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
             PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.01, 0.02, 0.08,
             0, 1, 1, 0, 0, NCURVE, opt, 1.0, 0.8, 2.0, 0.0, tcol, NAMES,
             nullptr, nullptr, nullptr, nullptr, lcol, lsty, lw, nullptr, nullptr, nullptr, nullptr);
}

// Counts exact matches only, so a pixel blended by antialiasing does not count. The bitmap must be
// W x H, as the loop does not ask for its size.
static long countRGB(wxBitmap& bmp, int r, int g, int b) {
    wxImage img = bmp.ConvertToImage();
    long n = 0; const unsigned char* px = img.GetData();
    for (long i = 0; i < (long)W * H; ++i) if (px[3 * i] == r && px[3 * i + 1] == g && px[3 * i + 2] == b) ++n;
    return n;
}
static long nonWhite(wxBitmap& bmp) {
    wxImage img = bmp.ConvertToImage();
    long nw = 0; const unsigned char* px = img.GetData();
    for (long i = 0; i < (long)W * H; ++i) if (px[3 * i] != 255 || px[3 * i + 1] != 255 || px[3 * i + 2] != 255) ++nw;
    return nw;
}

class App : public wxApp {
public:
    bool OnInit() override {
        setvbuf(stdout, nullptr, _IOLBF, 0);
        D = makeData();
        wxInitAllImageHandlers();
        std::printf("children at start %d, threads %d\n", countChildren(), countThreads());
        bool once = getenv("ONCE") != nullptr;  // ASan: one frame per variant
        for (int useGC = 0; useGC < 3; ++useGC)
            for (int text = 0; text < 2; ++text) {
                wxBitmap bmp(W, H, 24);
                wxMemoryDC mdc(bmp);
                mdc.SetBackground(*wxWHITE_BRUSH);
                // Starting from white means that nonWhite() later counts just what the plot has
                // drawn.
                mdc.Clear();
                wxGCDC* gdc = useGC ? new wxGCDC(mdc) : nullptr;
                if (useGC == 2) gdc->GetGraphicsContext()->SetAntialiasMode(wxANTIALIAS_NONE);
                // Both branches are cast to the base class because the conditional operator needs
                // one common type. Without a wxGCDC the stream draws on the memory DC directly.
                wxDC* dc = gdc ? (wxDC*)gdc : (wxDC*)&mdc;
                const char* dcName = useGC == 0 ? "wxMemoryDC" : useGC == 1 ? "wxGCDC(memDC)" : "wxGCDC(memDC) AA off";
                auto t0 = std::chrono::steady_clock::now();
                wxPLplotstream* pls = new wxPLplotstream();   // two-step so colours can be set before init
                pls->scolbg(255, 255, 255);
                pls->Create(dc, W, H, text ? wxPLPLOT_DRAW_TEXT : wxPLPLOT_NONE);
                double initMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                setColours(*pls);
                // does a single frame land in the DC without any further call?
                plotFrame(*pls);
                // Counted before any replay or cleanup, so a non-zero result shows that the frame
                // reached the bitmap by itself.
                long nw1 = nonWhite(bmp);
                // overwrite with black and draw again: does adv(0) clear the DC?
                mdc.SetBackground(wxBrush(wxColour(255, 0, 255))); mdc.Clear();
                plotFrame(*pls);
                // Magenta is not in the palette from setColours(), so a pixel that still has this
                // exact colour was not painted over. If the page advance clears the whole DC, the
                // count is 0.
                long nw2 = countRGB(bmp, 255, 0, 255);
                std::printf("[%s, text=%d] init %.2f ms; non-white px after 1 frame %ld, magenta px left after magenta-fill+frame %ld (of %d)\n",
                            useGC ? "wxGCDC(wxMemoryDC)" : "wxMemoryDC", text, initMs, nw1, nw2, W * H);
                char name[96];
                std::snprintf(name, sizeof name, "plplot: %s, text=%d", dcName, text);
                if (!once) timeIt(name, [&] { plotFrame(*pls); });
                std::snprintf(name, sizeof name, "  RenewPlot() replay only (%s, text=%d)", dcName, text);
                // Repeats the drawing from the commands PLplot recorded for the last frame, so it
                // depends on an earlier plotFrame(). The gap to the previous figure is the cost of
                // issuing the plot calls.
                if (!once) timeIt(name, [&] { pls->RenewPlot(); });
                plotFrame(*pls);
                // Torn down from the outside in: the stream draws on the DC, and gdc wraps mdc.
                // Deleting a null gdc does nothing. The bitmap is then released from mdc so that
                // it can be saved.
                delete pls;
                delete gdc;
                mdc.SelectObject(wxNullBitmap);
                char fn[128];
                std::snprintf(fn, sizeof fn, "out_pl_%s_text%d.png", useGC == 0 ? "memdc" : useGC == 1 ? "gcdc" : "gcdc_noaa", text);
                bmp.SaveFile(fn, wxBITMAP_TYPE_PNG);
                std::printf("children now %d, threads %d\n", countChildren(), countThreads());
            }
        // ---- export: same frame to svg and pngcairo devices ----
        for (const char* dev : {"svg", "pngcairo", "svgcairo"}) {
            plstream p;
            p.sdev(dev);
            // Names that contain "png" get .png and the others .svg, so pngcairo writes
            // out_pl_pngcairo.png and svgcairo writes out_pl_svgcairo.svg.
            std::string fn = std::string("out_pl_") + dev + (std::string(dev).find("png") != std::string::npos ? ".png" : ".svg");
            p.sfnam(fn.c_str());
            p.spage(0, 0, W, H, 0, 0);
            p.scolbg(255, 255, 255);
            // Device, file name, page size and background have to be set before this call, which
            // opens the output with them.
            p.init();
            setColours(p);
            auto t0 = std::chrono::steady_clock::now();
            plotFrame(p);
            // Ending the page inside the timed span adds the device's page output to the figure.
            // The stream's destructor runs after the time is printed and is not included.
            p.eop();
            std::printf("export via device %-9s -> %s  (%.1f ms)\n", dev, fn.c_str(),
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("children at end %d, threads %d\n", countChildren(), countThreads());
        // With no window to close, nothing else would stop the event loop. The call is deferred
        // because the loop is not yet running inside OnInit().
        CallAfter([] { wxTheApp->ExitMainLoop(); });
        return true;
    }
};
wxIMPLEMENT_APP(App);
