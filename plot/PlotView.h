// What part of the data the plot shows: the x and y ranges, and how they move.
// Following, the stream view shows the newest seconds and scrolls as rows
// come; paused, it stays put, and panning or zooming pauses it. The y range
// fits the points in view until the user pans or zooms it.
#pragma once

enum class PlotMode
{
    Stream,
    Trace
};

struct PlotRangeX
{
    double first = 0;
    double last = 1;
    double Width() const { return last - first; }
};

class CPlotView
{
public:
    void SetMode(PlotMode mode);
    PlotMode GetMode() const { return m_mode; }

    // How many seconds the following stream view shows.
    void SetSpanSeconds(double seconds);
    double GetSpanSeconds() const { return m_spanSeconds; }

    bool IsPaused() const { return m_paused; }
    void Pause() { m_paused = true; }
    // Back to the newest rows, the set span and y fitted: ends a pause.
    void Follow();
    // The y range fits the points again; a trace shows all its elements.
    void Autoscale();
    bool IsAutoscaling() const { return m_fitY; }

    // Before each frame: where the data is. For the stream, the oldest and
    // newest clocks; for a trace, 0 and its last element's index.
    void Place(double oldest, double newest);
    // After the columns are made: the points' lowest and highest value in view.
    void FitY(double low, double high);

    const PlotRangeX& GetX() const { return m_x; }
    double GetYLow() const { return m_yLow; }
    double GetYHigh() const { return m_yHigh; }

    // Zooms by a factor (above 1 shows more) around a point given as the
    // fraction of the plot's width or height from the left or the bottom.
    void ZoomX(double factor, double at);
    void ZoomY(double factor, double at);
    // Moves by a fraction of the range shown: positive to later or higher.
    void PanX(double fraction);
    void PanY(double fraction);

private:
    // A stream moved by the user holds still from then on.
    void Hold();

    PlotMode m_mode = PlotMode::Stream;
    double m_spanSeconds = 10;
    bool m_paused = false;
    bool m_fitY = true;
    // A trace moved by the user keeps its x range for the next trace too.
    bool m_traceWhole = true;
    bool m_placed = false;
    PlotRangeX m_x;
    double m_yLow = 0;
    double m_yHigh = 1;
};
