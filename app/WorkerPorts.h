#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "driver/Driver.h"
#include "station/Ports.h"

namespace telk {

/// A driver call (or the load's wait) under way on the worker thread.
struct CallUnderWay {
    /// The library's name of the call ("qdswTelk_ReadNonvol"), or "wait" for the load's wait.
    std::string call;
    /// What the technician reads: "Reading the board in slot 2…".
    QString step;
    std::chrono::steady_clock::time_point started;
    /// For a wait that is no driver call and that Cancel ends: what Cancel does. Empty for a call.
    QString waitNote;
};

/// Notes the driver call under way, for the window's busy cursor and busy box. Begin and End
/// come from the worker thread; Began and Ended reach the window's thread in order.
class CallWatch final : public QObject {
    Q_OBJECT

public:
    void Begin(std::string call, QString step, QString waitNote = {});
    void End();
    /// The call under way, if any.
    std::optional<CallUnderWay> Current() const;

    /// The technician's stop (Cancel, or the window closing) for the command under way: a wait
    /// of the command that is no driver call asks for it. Cleared when a command starts.
    void RequestStop() { m_stop = true; }
    void ClearStop() { m_stop = false; }
    bool StopRequested() const { return m_stop; }

Q_SIGNALS:
    void Began();
    void Ended();

private:
    mutable std::mutex m_lock;
    std::optional<CallUnderWay> m_current;
    std::atomic<bool> m_stop{false};
};

/// The station's driver as the window uses it: every call is noted in a CallWatch, and a
/// library that stopped (or was stopped) is remembered until an Init succeeds.
class WatchedDriver final : public Driver {
public:
    WatchedDriver(Driver& inner, CallWatch& watch) : m_inner(inner), m_watch(watch) {}

    Status Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                std::uint32_t& session) override;
    Status Close(std::uint32_t session) override;
    Status ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) override;
    Status GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                        std::int32_t* counts, std::int32_t& countRef) override;
    Status ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) override;
    std::string ErrorMessage(std::uint32_t session, Status status) override;
    bool Interrupt() override { return m_inner.Interrupt(); }

    /// Whether the driver can be stopped during a call (a library in its host can; the
    /// built-in simulator cannot, and needs not: its calls end on their own).
    bool CanInterrupt() const { return m_canInterrupt; }
    void SetCanInterrupt(bool can) { m_canInterrupt = can; }
    /// Whether a call found the driver library stopped since the last Init that succeeded.
    bool Stopped() const { return m_stopped; }
    /// The slot of the last board call, for the wait's step.
    std::int16_t LastSlot() const { return m_lastSlot; }

private:
    template <typename Call>
    Status Watched(const char* name, QString step, Call call);

    Driver& m_inner;
    CallWatch& m_watch;
    std::atomic<bool> m_stopped{false};
    std::atomic<std::int16_t> m_lastSlot{0};
    bool m_canInterrupt = false;
};

/// The station's waiter as the window uses it: the load's wait is noted like a call.
class WatchedWaiter final : public Waiter {
public:
    WatchedWaiter(Waiter& inner, CallWatch& watch, const WatchedDriver& driver)
        : m_inner(inner), m_watch(watch), m_driver(driver) {}
    void WaitTicks(std::int32_t ticks) override;

private:
    Waiter& m_inner;
    CallWatch& m_watch;
    const WatchedDriver& m_driver;
};

/// The Dialogs port for operations that run on a worker thread: every box is shown on the
/// window's thread by the dialogs given (the worker waits for the answer), after the
/// `beforeShow` hook (which puts the busy box and cursor away). Once closing, nothing more is
/// shown: questions are answered as Cancel or No, messages dropped.
class GuiThreadDialogs final : public Dialogs {
public:
    explicit GuiThreadDialogs(Dialogs& inner) : m_inner(inner) {}

    void SetBeforeShow(std::function<void()> hook) { m_beforeShow = std::move(hook); }
    void SetClosing() { m_closing = true; }
    bool Closing() const { return m_closing; }

    std::string InputBox(const InputQuestion& question) override;
    std::optional<std::string> InputBoxOrCancel(const InputQuestion& question) override;
    void MessageBox(std::string_view text, std::string_view title = {},
                    MessageKind kind = MessageKind::Plain) override;
    bool AskYesNo(const YesNoQuestion& question) override;
    std::optional<std::string> SaveFileName(std::string_view filter, std::string_view folder,
                                            std::string_view previousName) override;

private:
    /// Runs `show` on the window's thread and waits for it, unless closing.
    void OnGuiThread(const std::function<void()>& show);

    Dialogs& m_inner;
    std::function<void()> m_beforeShow;
    std::atomic<bool> m_closing{false};
};

}  // namespace telk
