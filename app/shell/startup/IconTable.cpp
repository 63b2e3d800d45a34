/*
 * Fills a static array of icon handles from the resource ids, on a worker thread if one can be
 * started, and installs it through SetIconTable. A shared future ties loading to teardown: it is
 * published for others to wait on, and DestroyIconTable waits on it before freeing handles.
 */
#include "IconTable.h"

#include "tree/ProgramServices.h"

#include <future>

namespace kinovane::shell {

const std::array<WORD, 94> kIconResourceIds = {
    220, 217, 216, 219, 218, 209, 221, 223, 230, 233, 234, 286, 237, 279, 283, 281, 280, 282, 284,
    377, 290, 289, 386, 292, 293, 316, 294, 297, 298, 299, 300, 301, 296, 302, 206, 205, 204, 207,
    304, 305, 303, 308, 309, 306, 307, 312, 310, 311, 314, 315, 313, 317, 318, 320, 321, 322, 323,
    324, 327, 326, 329, 328, 330, 332, 340, 339, 341, 325, 354, 355, 360, 359, 358, 364, 367, 368,
    374, 375, 376, 378, 414, 420, 423, 422, 427, 428, 432, 433, 434, 442, 443, 444, 450, 451};

namespace {

std::array<HICON, 94> g_icons{};
std::shared_future<void> g_loading;

} // namespace

void StartLoadingIconTable(HINSTANCE instance) noexcept
{
    try {
        g_loading = std::async(std::launch::async, [instance] { LoadIconTable(instance); }).share();
    } catch (...) {
        LoadIconTable(instance);
        return;
    }
    SetIconTableLoading(g_loading);
}

void LoadIconTable(HINSTANCE instance) noexcept
{
    for (size_t i = 0; i < kIconResourceIds.size(); ++i)
        g_icons[i] = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(kIconResourceIds[i]), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    SetIconTable(g_icons.data(), int(g_icons.size()));
}

void DestroyIconTable() noexcept
{
    // The future is empty if loading ran on the calling thread, and an empty one must not be
    // waited on.
    if (g_loading.valid())
        g_loading.wait();
    g_loading = {};
    SetIconTableLoading({});
    // Uninstalled before the loop, so the installed table does not offer destroyed handles.
    SetIconTable(nullptr, 0);
    for (HICON& icon : g_icons) {
        if (icon)
            DestroyIcon(icon);
        icon = nullptr;
    }
}

} // namespace kinovane::shell
