/*
 * Plans where each file of a list is converted to, runs the plan and puts the outcome into words.
 * Planning works on the path strings alone. The run passes one object to the host as a progress
 * task: its worker loop sends file indexes to a message-only window, whose handler converts the
 * file and enters the result in the report. That window must be open before the task is requested,
 * since the loop sends to it. Plan and report are held by reference and have to outlive the run.
 */
#include "dialogs/BatchConvert.h"

#include "ProgressTask.h"
#include "TextConversion.h"
#include "Window.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>

namespace kinovane {

namespace {

// Sent by the worker to the run's window: convert file WPARAM.
constexpr UINT kMsgConvertFile = WM_APP + 78;
constexpr char kCaption[] = "Converting Files...";

// The strings of a filter list, each ended by '|' or a null.
std::vector<std::string> FilterParts(const std::string& filters)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < filters.size()) {
        // The length 2 makes the null one of the separators; without it the string would end at
        // the '|'. Text after the last separator is dropped: "A|*.a|" gives two parts, "A|*.a"
        // just "A".
        const size_t end = filters.find_first_of(std::string("|\0", 2), at);
        if (end == std::string::npos)
            break;
        parts.push_back(filters.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The text after the last separator.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder of a path with its last separator; empty for a bare name.
std::string FolderPartOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A path as two spellings of one file compare: '/' read as '\', ANSI
// letters in lower case.
std::string ComparablePath(std::string path)
{
    // The result serves as a key for comparing and is not used to open a file. The cast is needed
    // because std::tolower is undefined for negative values, which letters beyond ASCII have where
    // char is signed.
    for (char& c : path)
        c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

// The run of one plan: the progress task the host's worker calls, and the
// message-only window of the user-interface thread that converts each file
// the worker hands over.
class CBatchRun final : public IProgressTask, public uikit::CWindowBase {
public:
    CBatchRun(IEditCharacter* host, LONG exportFilter, const BatchPlan& plan, BatchReport& report) noexcept
        : host_(host), exportFilter_(exportFilter), plan_(plan), report_(report)
    {
    }

    bool Open() noexcept
    {
        // A window belongs to the thread that creates it, and messages sent to it are handled
        // there, so the calling thread is the one that converts the files.
        return CreateWindowOfClass(L"KinovaneBatchConversion", 0, 0, RECT{}, HWND_MESSAGE) != nullptr;
    }
    bool Started() const noexcept { return started_; }
    bool Cancelled() const noexcept { return cancelled_; }
    size_t Done() const noexcept { return done_; }

    float STDMETHODCALLTYPE GetProgress(int*) override
    {
        const size_t count = plan_.files.size();
        // The share of files before the one in progress: the third of four has index 2 and gives
        // 0.5. An empty plan counts as complete, which also avoids dividing by zero.
        return count ? float(current_.load()) / float(count) : 1.0f;
    }
    void STDMETHODCALLTYPE Run(int*) override
    {
        // Set before the loop, so that even an empty plan counts as started; RunBatchConversion
        // tells by it whether the host took the task at all.
        started_ = true;
        const HWND window = Handle();
        for (size_t i = 0; i < plan_.files.size(); ++i) {
            current_ = i;
            // Checked on both sides of the send: a cancel during a conversion ends the loop at
            // once, and one that arrives between two files keeps the next from starting.
            if (cancelled_)
                break;
            // The file is read and written on the window's thread; the
            // call returns once it is done.
            SendMessageW(window, kMsgConvertFile, WPARAM(i), 0);
            if (cancelled_)
                break;
            Sleep(0);
        }
    }
    void STDMETHODCALLTYPE Cancel(int*) override { cancelled_ = true; }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kMsgConvertFile || wParam >= plan_.files.size())
            return Default(message, wParam, lParam);
        Convert(plan_.files[wParam]);
        return 0;
    }

    void Convert(const BatchFile& file) noexcept
    {
        // Counted before the attempt, so a file that fails is done as well; RunBatchConversion
        // compares this count with the plan's size.
        ++done_;
        try {
            const std::wstring reason = ConvertedOrWhyNot(file);
            if (reason.empty())
                ++report_.converted;
            else
                report_.failed.push_back({file.source, reason});
        } catch (...) {
            report_.failed.push_back({file.source, L"there was not enough memory to convert it"});
        }
    }

    // Empty when the file was converted, else why not.
    std::wstring ConvertedOrWhyNot(const BatchFile& file)
    {
        ComPtr<ICharacter> character;
        if (FAILED(host_->CreateCharacter(nullptr, nullptr, L"character/", character.put())) || !character)
            return L"no character could be made to convert it in";
        // Failures are noted here, not returned at once, so that the temporary character is
        // destroyed after a failed read or write too.
        std::wstring reason;
        // A file that was not read is not written: an empty character would
        // pass for its conversion.
        if (FAILED(host_->LoadCharacter(AnsiToWide(file.source).c_str(), 0, character.Get(), 0)))
            reason = L"it could not be read";
        else if (FAILED(host_->SaveCharacter(AnsiToWide(file.destination).c_str(), exportFilter_, character.Get())))
            reason = L"\"" + AnsiToWide(file.destination) + L"\" could not be written";
        host_->DestroyCharacter(character.Get());
        return reason;
    }

    // Borrowed: no reference is taken, so the caller keeps the host alive during the run.
    IEditCharacter* host_;
    LONG exportFilter_;
    const BatchPlan& plan_;
    BatchReport& report_;
    std::atomic<size_t> current_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> started_{false};
    size_t done_ = 0; // the user-interface thread's own
};

} // namespace

std::string FormatExtension(const std::string& filters, int format)
{
    const std::vector<std::string> parts = FilterParts(filters);
    // Patterns stand at the odd places: format 0 needs part 1, format 1 part 3. A description
    // whose pattern is missing is therefore no format.
    if (format < 0 || size_t(format) * 2 + 1 >= parts.size())
        return {};
    const std::string& pattern = parts[size_t(format) * 2 + 1];
    const size_t dot = pattern.find('.');
    if (dot == std::string::npos)
        return {};
    // In "*.obj;*.OBJ" the dot is at 1 and the ';' at 5, so 4 characters are taken. Without a ';'
    // the count is huge and substr stops at the end.
    return pattern.substr(dot, pattern.find(';', dot) - dot);
}

std::vector<std::string> FormatDescriptions(const std::string& filters)
{
    const std::vector<std::string> parts = FilterParts(filters);
    std::vector<std::string> descriptions;
    // A last description without a pattern is left out, so positions here match the format numbers
    // of FormatExtension.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        descriptions.push_back(parts[i]);
    return descriptions;
}

BatchPlan PlanBatchConversion(const std::vector<std::string>& sources, const std::string& folder,
                              const std::string& extension)
{
    BatchPlan plan;
    std::set<std::string> taken;
    // Every source is entered before the first destination is chosen, so a destination cannot fall
    // on a source that comes later in the list.
    for (const std::string& source : sources)
        taken.insert(ComparablePath(source));
    std::string destinationFolder = folder;
    if (!destinationFolder.empty() && destinationFolder.back() != '\\' && destinationFolder.back() != '/')
        destinationFolder += '\\';
    for (const std::string& source : sources) {
        const std::string into = folder.empty() ? FolderPartOf(source) : destinationFolder;
        const std::string name = FileNameOf(source);
        // Just the last extension goes: "a.b.fbx" gives "a.b". Without a dot rfind gives npos and
        // the whole name is kept.
        const std::string title = name.substr(0, name.rfind('.'));
        // Lengths are weighed before anything is joined: a path past
        // MAX_PATH would be cut or refused by the system further on.
        std::string suffix;
        bool fits = true;
        for (int copy = 2;; ++copy) {
            // MAX_PATH includes the terminating null, so 259 characters still fit and 260 do not.
            // The check is repeated for each suffix, as a longer one can break the limit.
            if (into.size() + title.size() + suffix.size() + extension.size() >= MAX_PATH) {
                fits = false;
                break;
            }
            if (!taken.count(ComparablePath(into + title + suffix + extension)))
                break;
            // With "walk.fbx" from two folders going to one as ".obj", the first gets "walk.obj";
            // the second finds that taken and becomes "walk (2).obj".
            suffix = " (" + std::to_string(copy) + ")";
        }
        if (!fits) {
            plan.refused.push_back({source, L"the converted file's path would be longer than " +
                                                std::to_wstring(MAX_PATH - 1) + L" characters"});
            continue;
        }
        const std::string destination = into + title + suffix + extension;
        taken.insert(ComparablePath(destination));
        plan.files.push_back({source, destination});
    }
    return plan;
}

BatchReport RunBatchConversion(IEditCharacter* host, LONG exportFilter, const BatchPlan& plan) noexcept
{
    BatchReport report;
    try {
        // Refused files count too, so "3 of 5" in the report text refers to the whole list.
        report.files = plan.files.size() + plan.refused.size();
        report.failed = plan.refused;
        CBatchRun run(host, exportFilter, plan, report);
        HWND hostWindow = nullptr;
        if (host && SUCCEEDED(host->GetWindow(&hostWindow)) && hostWindow && run.Open()) {
            ProgressTaskRequest request{0, nullptr, kCaption, &run};
            // Sent, not posted, because the request and the run are local variables here.
            SendMessageW(hostWindow, WM_RUNTASK, 0, reinterpret_cast<LPARAM>(&request));
        }
        if (!run.Started()) {
            for (const BatchFile& file : plan.files)
                report.failed.push_back({file.source, L"the conversion could not be started"});
            return report;
        }
        // A cancel during the last file stops nothing: with 5 files, cancelling in the third
        // leaves 3 done and counts, cancelling in the fifth does not.
        report.cancelled = run.Cancelled() && run.Done() < plan.files.size();
    } catch (...) {
        report.failed.push_back({std::string(), L"there was not enough memory for the conversion"});
    }
    return report;
}

std::wstring BatchReportText(const BatchReport& report)
{
    std::wstring text;
    if (!report.failed.empty()) {
        text = report.failed.size() == 1 ? L"This file was not converted:\r\n" : L"These files were not converted:\r\n";
        for (const BatchProblem& problem : report.failed)
            text += AnsiToWide(problem.source) + L": " + problem.reason + L"\r\n";
    }
    if (report.cancelled) {
        // The blank line is wanted just when failures stand above.
        if (!text.empty())
            text += L"\r\n";
        text += L"Cancelled: " + std::to_wstring(report.converted) + L" of " + std::to_wstring(report.files) +
                L" files were converted.\r\n";
    }
    return text;
}

} // namespace kinovane
