/*
 * Wraps the worker thread's driver, waiter and dialogs for the window. Each driver call and the
 * load's wait are bracketed by CallWatch's Begin and End, which store the call under a mutex and
 * signal the window. A status meaning the library stopped sets a flag that only a successful Init
 * clears. Dialogs asked from the worker run on the application's thread while the worker blocks,
 * unless closing has been set.
 */
#include "app/WorkerPorts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "driver/HostProtocol.h"
#include "driver/Status.h"
#include "nonvol/TextNumber.h"

namespace telk {
namespace {

const QString kEllipsis = QString(QChar(0x2026));

// With slot 2, "Reading the board in slot " becomes "Reading the board in slot 2…".
QString OfSlot(const char* doing, std::int16_t slot) {
    return QString::fromLatin1(doing) + QString::number(slot) + kEllipsis;
}

std::string NameOf(host::Call call) { return std::string(host::CallName(call)); }

}  // namespace

void CallWatch::Begin(std::string call, QString step, QString waitNote) {
    {
        // The lock is let go before the signal, so a directly connected slot that calls Current
        // cannot deadlock on this non-recursive mutex.
        const std::lock_guard<std::mutex> hold(m_lock);
        m_current = CallUnderWay{std::move(call), std::move(step), std::chrono::steady_clock::now(),
                                 std::move(waitNote)};
    }
    Q_EMIT Began();
}

void CallWatch::End() {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_current.reset();
    }
    Q_EMIT Ended();
}

// Returns a copy, so the window can keep it while the worker replaces or clears the call under
// way.
std::optional<CallUnderWay> CallWatch::Current() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_current;
}

template <typename Call>
Status WatchedDriver::Watched(const char* name, QString step, Call call) {
    m_watch.Begin(name, std::move(step));
    const Status status = call();
    m_watch.End();
    // Only these three statuses set the flag; any other failure leaves it as it was.
    if (status == kStatusDriverStopped || status == kStatusDriverTimedOut ||
        status == kStatusDriverNotRunning)
        m_stopped = true;
    return status;
}

Status WatchedDriver::Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                           std::uint32_t& session) {
    const QString step =
        QStringLiteral("Opening the carrier ") + QString::fromLatin1(resource) + kEllipsis;
    const Status status = Watched(NameOf(host::Call::Init).c_str(), step,
                                  [&] { return m_inner.Init(resource, idQuery, reset, session); });
    // Status 0 is success, and this is the only place the stopped flag is cleared.
    if (status == 0) m_stopped = false;
    return status;
}

Status WatchedDriver::Close(std::uint32_t session) {
    return Watched(NameOf(host::Call::Close).c_str(),
                   QStringLiteral("Closing the carrier session") + kEllipsis,
                   [&] { return m_inner.Close(session); });
}

Status WatchedDriver::ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    // Kept before the call, so the wait that follows a board call can name its slot in
    // WatchedWaiter.
    m_lastSlot = slot;
    return Watched(NameOf(host::Call::ReadNonvol).c_str(),
                   OfSlot("Reading the board in slot ", slot),
                   [&] { return m_inner.ReadNonvol(session, slot, image); });
}

Status WatchedDriver::DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    m_lastSlot = slot;
    return Watched(NameOf(host::Call::DownloadNonvol).c_str(),
                   OfSlot("Writing the board in slot ", slot),
                   [&] { return m_inner.DownloadNonvol(session, slot, image); });
}

Status WatchedDriver::GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                   std::int32_t* counts, std::int32_t& countRef) {
    m_lastSlot = slot;
    return Watched(NameOf(host::Call::GetOdometers).c_str(),
                   OfSlot("Reading the relay odometers of the board in slot ", slot),
                   [&] { return m_inner.GetOdometers(session, slot, count, counts, countRef); });
}

Status WatchedDriver::ResetOdometers(std::uint32_t session, std::int16_t slot,
                                     std::int32_t& count) {
    m_lastSlot = slot;
    return Watched(NameOf(host::Call::ResetOdometers).c_str(),
                   OfSlot("Erasing the relay odometers of the board in slot ", slot),
                   [&] { return m_inner.ResetOdometers(session, slot, count); });
}

std::string WatchedDriver::ErrorMessage(std::uint32_t session, Status status) {
    std::string text;
    // The text is taken inside the lambda, which reports 0 so that asking for a message never
    // marks the driver stopped; Watched's status is dropped.
    Watched(NameOf(host::Call::ErrorMessage).c_str(),
            QStringLiteral("Asking the driver library what status %1 means")
                    .arg(QString::fromStdString(StatusHex(status))) +
                kEllipsis,
            [&] {
                text = m_inner.ErrorMessage(session, status);
                return Status{0};
            });
    return text;
}

void WatchedWaiter::WaitTicks(std::int32_t ticks) {
    // Noted as "wait" with the last board call's slot; it returns no status, so it never touches
    // the stopped flag.
    m_watch.Begin("wait",
                  OfSlot("Waiting for the board to keep its record, slot ", m_driver.LastSlot()));
    m_inner.WaitTicks(ticks);
    m_watch.End();
}

void GuiThreadDialogs::OnGuiThread(const std::function<void()>& show) {
    // Closing is checked here and again on the window's thread, since it may be set while the
    // request waits in the queue.
    if (m_closing) return;
    const auto guarded = [this, &show] {
        if (m_closing) return;
        if (m_beforeShow) m_beforeShow();
        show();
    };
    QCoreApplication* application = QCoreApplication::instance();
    // With no application, or already on its thread, the box is shown directly: a blocking queued
    // call from that thread would deadlock.
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        guarded();
        return;
    }
    // The worker blocks until guarded has run, so the references it captures (show, and through it
    // the caller's answer) stay valid.
    QMetaObject::invokeMethod(application, guarded, Qt::BlockingQueuedConnection);
}

std::string GuiThreadDialogs::InputBox(const InputQuestion& question) {
    // Left empty when closing skips the box, as the other questions leave nullopt or false: Cancel
    // or No.
    std::string answer;
    OnGuiThread([&] { answer = m_inner.InputBox(question); });
    return answer;
}

std::optional<std::string> GuiThreadDialogs::InputBoxOrCancel(const InputQuestion& question) {
    std::optional<std::string> answer;
    OnGuiThread([&] { answer = m_inner.InputBoxOrCancel(question); });
    return answer;
}

void GuiThreadDialogs::MessageBox(std::string_view text, std::string_view title, MessageKind kind) {
    OnGuiThread([&] { m_inner.MessageBox(text, title, kind); });
}

bool GuiThreadDialogs::AskYesNo(const YesNoQuestion& question) {
    bool yes = false;
    OnGuiThread([&] { yes = m_inner.AskYesNo(question); });
    return yes;
}

std::optional<std::string> GuiThreadDialogs::SaveFileName(std::string_view filter,
                                                          std::string_view folder,
                                                          std::string_view previousName) {
    std::optional<std::string> name;
    OnGuiThread([&] { name = m_inner.SaveFileName(filter, folder, previousName); });
    return name;
}

}  // namespace telk
