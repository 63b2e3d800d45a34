/*
 * Registers the key tool maker and a window opener that answers requests for one template itself
 * and hands the rest down the chain.
 */
#include "KeySlidersOpener.h"

#include "DialogStandIns.h"
#include "KeySliders.h"
#include "KeyTools.h"

#include <memory>
#include <new>

namespace kinovane::shell {

namespace {

constexpr UINT kKeySlidersTemplate = 231;

} // namespace

void InstallKeySlidersOpener() noexcept
{
    static bool installed = false;
    if (installed)
        return;
    try {
        animeditors::SetKeyToolMaker(&CreateKeyToolInSpace);
        // The holder is made first because the former opener is known only once the new one, which
        // captures the holder, is installed.
        auto previous = std::make_shared<EditorWindowOpener>();
        *previous = SetEditorWindowOpener([previous](EditorWindowRequest& request) {
            if (request.dialog != kKeySlidersTemplate) {
                if (*previous)
                    (*previous)(request);
                else
                    request.declined = true;
                return;
            }
            animeditors::CKeySlidersDialog* made = nullptr;
            if (FAILED(animeditors::CKeySlidersDialog::CreateInstance(&made)))
                return;
            ComPtr<animeditors::CKeySlidersDialog> dialog;
            // Attach takes over the reference from CreateInstance, so a failed Create releases the
            // dialog on return.
            dialog.Attach(made);
            if (FAILED(dialog->Create(request.host, request.view, request.owner)))
                return;
            request.window = dialog->Window();
            request.object = ComPtr<IUnknown>(static_cast<IKinovaneEvents*>(dialog.Get()));
        });
        // Set last, so that a call that ran out of memory can be repeated.
        installed = true;
    } catch (const std::bad_alloc&) {
        // Without the opener the command says the window is not available.
    }
}

} // namespace kinovane::shell
