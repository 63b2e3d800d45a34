// Measures loading, laying out and painting markup trees of growing size,
// beside parsing the same XML alone.
#include "GdiObjects.h"
#include "GdiScreen.h"
#include "UiRoot.h"
#include "XmlDocument.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace kinovane;

namespace {

// A root that needs no window: it reports no focus and a pointer at the origin. The children are
// destroyed in this destructor because virtual calls made later, from the base destructor, would
// no longer reach these overrides.
class CBenchRoot : public CUiRoot {
public:
    ~CBenchRoot() override { DestroyChildren(); }
    bool HostHasFocus() override { return false; }
    POINT GetCursorPoint() override { return {0, 0}; }
};

// `panels` windows of ten elements each (the window and nine controls).
std::string MakeMarkup(int panels)
{
    std::string text = "<ui name='bench'>\n";
    for (int i = 0; i < panels; ++i) {
        // Panels fill a grid of ten by ten, in percent: panel 37 lands at 70%, 30%. Panel 100 is
        // back at 0%, 0%, so larger runs stack panels on top of each other.
        const int x = (i % 10) * 10, y = (i / 10) % 10 * 10;
        // snprintf cuts what does not fit, so this buffer has to grow with the markup below.
        char panel[1024];
        std::snprintf(panel, sizeof panel,
                      "<window name='p%d' x='%d%%' y='%d%%' width='10%%' height='10%%' border='true'>"
                      "<button x='2' y='2' width='40%%' height='12' text='Button %d'/>"
                      "<checkbox x='50%%' y='2' width='45%%' height='12' text='Check' checked='true'/>"
                      "<radiobutton x='2' y='16' width='45%%' height='12' text='Radio'/>"
                      "<label x='50%%' y='16' width='45%%' height='12' text='Label'/>"
                      "<progressbar x='2' y='30' width='90%%' height='8' pos='%d'/>"
                      "<scrollbar x='2' y='40' width='90%%' height='10' max='100' pos='%d'/>"
                      "<frame x='2' y='52' width='90%%' height='20' text='Frame'/>"
                      "<window x='0' y='0' width='100%%' height='100%%' transparent='true'/>"
                      "<group/></window>\n",
                      i, x, y, i, i % 100, (i * 7) % 100);
        text += panel;
    }
    return text + "</ui>\n";
}

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main()
{
    using Clock = std::chrono::steady_clock;
    const int width = 1600, height = 1200;
    // These are destroyed in reverse order: the selection goes before the bitmap, and the bitmap
    // before the DC.
    const CMemoryDc memory(nullptr);
    const HDC dc = memory.Dc();
    void* bits = nullptr;
    const CGdiObject<HBITMAP> bitmap = CreateDib32(dc, width, height, true, &bits);
    const CSelectObject selection(dc, bitmap.Get());

    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends its path with a backslash, so the name follows directly.
    const std::string path = std::string(folder) + "kinovane_ui_bench.xml";

    std::printf("%10s %12s %12s %12s %12s %14s %14s\n", "elements", "parse ms", "load ms", "layout ms", "paint ms",
                "parse us/elem", "total us/elem");
    for (int panels : {25, 50, 100, 200}) {
        const std::string markup = MakeMarkup(panels);
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(markup.data(), 1, markup.size(), file);
            std::fclose(file);
        }
        // The root element is not counted: 25 panels make 250 elements.
        const int elements = panels * 10;
        const int rounds = 5;
        double parse = 0, load = 0, layout = 0, paint = 0;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            {
                // The inner block puts the document's destruction inside the measured time.
                CXmlDocument document;
                document.LoadFile(path.c_str());
            }
            parse += Milliseconds(Clock::now() - start);

            // A fresh screen and root are made for every round, outside the timed part.
            CGdiScreen screen;
            screen.Attach(nullptr, dc);
            CBenchRoot root;
            root.SetScreen(&screen);
            root.SetPosition(0, 0, width, height);
            start = Clock::now();
            root.Load(path.c_str());
            root.Create();
            load += Milliseconds(Clock::now() - start);

            // Laying out: every element resolves its rectangles in the tree.
            start = Clock::now();
            long sum = 0;
            // A static member function can call itself by name, which a plain lambda cannot.
            // Parents are laid out before their children.
            struct Walk {
                static void Visit(CUiElement* e, long& sum)
                {
                    e->Relayout();
                    const RECT r = e->GetRectInTop();
                    sum += r.left + r.bottom;
                    for (int i = 0; i < e->GetChildCount(); ++i)
                        Visit(e->GetChild(i), sum);
                }
            };
            Walk::Visit(&root, sum);
            layout += Milliseconds(Clock::now() - start);

            start = Clock::now();
            root.AddDirtyRect({0, 0, width, height});
            root.Paint(&screen, root.GetRect());
            // GDI may batch drawing calls; flushing makes the clock include them.
            GdiFlush();
            paint += Milliseconds(Clock::now() - start);
            // Using the sum here keeps the compiler from dropping the reads of the rectangles; the
            // value itself has no meaning.
            if (sum == 42)
                std::puts("");
        }
        parse /= rounds;
        load /= rounds;
        layout /= rounds;
        paint /= rounds;
        // Milliseconds become microseconds per element: 5 ms over 250 elements is 20. The total
        // leaves out the separate parse, since Load is given the same file.
        std::printf("%10d %12.2f %12.2f %12.2f %12.2f %14.2f %14.2f\n", elements, parse, load, layout, paint,
                    parse * 1000 / elements, (load + layout + paint) * 1000 / elements);
    }
    DeleteFileA(path.c_str());
    return 0;
}
