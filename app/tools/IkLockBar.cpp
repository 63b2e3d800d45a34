#include "IkLockBar.h"

#include "Replaceable.h"

namespace kinovane {

namespace {

CReplaceable<IkLockBarMaker>& Maker()
{
    static CReplaceable<IkLockBarMaker> maker;
    return maker;
}

} // namespace

IkLockBarMaker SetIkLockBarMaker(IkLockBarMaker maker)
{
    return Maker().Replace(std::move(maker));
}

std::unique_ptr<CIkLockBar> MakeIkLockBar() noexcept
{
    try {
        if (const IkLockBarMaker maker = Maker().Current())
            return maker();
    } catch (...) {
        // A maker that fails leaves the tool without a bar.
    }
    return nullptr;
}

} // namespace kinovane
