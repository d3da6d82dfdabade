/*
 * Runs a driver library inside a separate host process and forwards each driver call to it as a
 * request frame, turning the host's answer back into the call's outputs. Start launches the host,
 * waits for its hello and is the only place m_process is set. Every call then goes through
 * Exchange, which on a timeout, an interruption, a malformed answer or the host's end kills and
 * drops the process and records why in m_stopMessage and m_notRunningMessage; later calls get
 * kStatusDriverNotRunning until Init starts a new host. m_processLock guards m_process and
 * m_starting against Interrupt. The free functions below choose the host executable from the
 * library's bitness and the program's folder.
 */
#include "driver/HostedDriver.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/auxv.h>
#include <unistd.h>
#endif

#include "driver/LibraryDriver.h"
#include "platform/ChildProcess.h"
#include "platform/Utf8Path.h"

namespace telk {
namespace {

using host::Call;
using host::FrameReader;
using host::FrameWriter;

/// How long a host that closed its output may take to end before it is killed.
constexpr std::chrono::milliseconds kEndGrace{1000};

std::string Seconds(std::chrono::milliseconds timeout) {
    char text[32];
    if (timeout.count() % 1000 == 0) {
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(timeout.count() / 1000));
    } else {
        std::snprintf(text, sizeof text, "%g s", static_cast<double>(timeout.count()) / 1000.0);
    }
    return text;
}

std::string CallText(Call call) { return std::string(host::CallName(call)); }

}  // namespace

// Starts the host at once, so a constructed driver already has its library loaded; a
// DriverLoadError from Start leaves the constructor. Without loadTimeout, loading waits as long as
// a call.
HostedDriver::HostedDriver(std::filesystem::path host, std::filesystem::path library,
                           std::chrono::milliseconds timeout, StopNotice notice,
                           std::optional<std::chrono::milliseconds> loadTimeout)
    : m_host(std::move(host)),
      // The host may start in another folder one day; the library is named by its full path.
      m_library(std::filesystem::absolute(library)),
      m_timeout(timeout),
      m_loadTimeout(loadTimeout.value_or(timeout)),
      m_notice(std::move(notice)) {
    Start();
}

HostedDriver::~HostedDriver() = default;

// Every failure before the hello is accepted throws DriverLoadError. m_process is replaced only at
// the very end, so a failed start leaves the driver without a host, as Init expects.
void HostedDriver::Start() {
    CheckDriverLibraryFile(m_library);
    std::vector<std::filesystem::path::string_type> arguments;
#ifndef _WIN32
    // So that the host can tell whether this program ended before it asked to end with it.
    arguments.push_back("--parent");
    arguments.push_back(std::to_string(getpid()));
#endif
    arguments.push_back(m_library.native());
    std::unique_ptr<ChildProcess> process;
    try {
        // A launch failure reported as system_error becomes a DriverLoadError, the error kind Init
        // catches when restarting.
        process = std::make_unique<ChildProcess>(m_host, arguments, "the driver host");
    } catch (const std::system_error& error) {
        throw DriverLoadError(error.what());
    }
    {
        // Published under the lock so that Interrupt can reach a host that is still loading,
        // before it becomes m_process.
        const std::lock_guard<std::mutex> hold(m_processLock);
        m_starting = process.get();
    }
    // Declared after process, so it runs first when Start leaves, even by a throw, and clears
    // m_starting before a failed start's process is destroyed; Interrupt thus never reaches a
    // freed process.
    struct Started {
        HostedDriver& driver;
        ~Started() {
            const std::lock_guard<std::mutex> hold(driver.m_processLock);
            driver.m_starting = nullptr;
        }
    } started{*this};

    const auto notAHost = [this] {
        return DriverLoadError("The driver host could not load " + PathToUtf8(m_library) + ": " +
                               PathToUtf8(m_host) + " is not a driver host");
    };
    std::vector<std::uint8_t> hello;
    ChildProcess::Received got = ChildProcess::Received::Ended;
    try {
        // The hello is awaited with m_loadTimeout rather than m_timeout, since the library loads
        // before the host sends it.
        got = host::ReceiveFrame(*process, hello, std::chrono::steady_clock::now() + m_loadTimeout);
    } catch (const host::ProtocolError&) {
        process->Kill();
        throw notAHost();
    }
    if (got == ChildProcess::Received::TimedOut) {
        process->Kill();
        throw DriverLoadError("The driver library " + PathToUtf8(m_library) +
                              " did not load within " + Seconds(m_loadTimeout));
    }
    // Tested before Ended so that a host ended by an interrupt is reported as stopped by the
    // technician, not as a library that stopped while loading.
    if (process->Interrupted()) {
        process->Kill();
        throw DriverLoadError("Stopped by the technician while the driver library " +
                              PathToUtf8(m_library) + " was loading");
    }
    if (got == ChildProcess::Received::Ended) {
        // No Kill: the host has closed its output, and WaitForEnd gives it kEndGrace to end and
        // describes how it ended.
        throw DriverLoadError("The driver library " + PathToUtf8(m_library) +
                              " stopped while loading (" + process->WaitForEnd(kEndGrace) + ")");
    }
    try {
        FrameReader reader(hello);
        // The hello body is the magic word, a loaded flag and the error text, with nothing after;
        // any mismatch means the program started is not a driver host.
        if (reader.Get<std::uint32_t>() != host::kHelloMagic) throw host::ProtocolError("magic");
        const bool loaded = reader.Get<std::uint8_t>() != 0;
        const std::string error = reader.GetText();
        reader.End();
        // The host's own words: "Driver library ... has no function qdswTelk_init".
        if (!loaded) throw DriverLoadError(error);
    } catch (const host::ProtocolError&) {
        process->Kill();
        throw notAHost();
    }
    {
        const std::lock_guard<std::mutex> hold(m_processLock);
        m_process = std::move(process);
    }
    // Statuses from now on are the fresh library's; the last host's failure is told.
    m_stopMessage.clear();
    m_notRunningMessage.clear();
}

// m_stopMessage answers ErrorMessage for the stop statuses, m_notRunningMessage answers it for a
// missing host, and the notice callback, when set, is told at once.
void HostedDriver::Stopped(std::string message) {
    m_stopMessage = std::move(message);
    m_notRunningMessage =
        "The driver library is not running: " + m_stopMessage + ". Init starts it again.";
    if (m_notice) m_notice(m_stopMessage);
}

// Kills first, then moves the process out under the lock, so Interrupt sees either the old process
// or none. ended is declared before the lock guard, so the ChildProcess is destroyed after the
// lock is released.
void HostedDriver::DropProcess() {
    m_process->Kill();
    std::unique_ptr<ChildProcess> ended;
    const std::lock_guard<std::mutex> hold(m_processLock);
    ended = std::move(m_process);
}

// Interrupts the running host, one still starting, or both, under the same lock that Start and
// DropProcess change them under; always returns true.
bool HostedDriver::Interrupt() {
    const std::lock_guard<std::mutex> hold(m_processLock);
    if (m_process) m_process->Interrupt();
    if (m_starting != nullptr) m_starting->Interrupt();
    return true;
}

// Sends one request and reads one answer within a single m_timeout deadline; read decodes the body
// after the call's own status. Only a whole, uninterrupted answer returns the library's status.
// Every other outcome drops the host, records the reason through Stopped and returns a driver
// status, so callers test m_process afterwards to know whether their outputs are valid.
template <typename Read>
Status HostedDriver::Exchange(Call call, const FrameWriter& request, Read read) {
    // No host means no request: outputs stay as they were and no message is recorded.
    if (!m_process) return kStatusDriverNotRunning;
    const std::string stopped = "The driver library stopped during " + CallText(call);
    std::vector<std::uint8_t> answer;
    // Stays Ended when Send fails before the deadline, which is taken as the host having gone.
    ChildProcess::Received got = ChildProcess::Received::Ended;
    try {
        // A host that already ended fails the write; its end is read below all the same. One
        // that did not take the request in time is as late as one that does not answer.
        const auto deadline = std::chrono::steady_clock::now() + m_timeout;
        if (m_process->Send(request.Frame(), deadline)) {
            got = host::ReceiveFrame(*m_process, answer, deadline);
        } else if (std::chrono::steady_clock::now() >= deadline) {
            got = ChildProcess::Received::TimedOut;
        }
        // A host stopped by the technician is gone, whatever it managed to answer.
        if (got == ChildProcess::Received::All && !m_process->Interrupted()) {
            FrameReader reader(answer);
            const Status status = read(reader);
            reader.End();
            return status;
        }
    } catch (const host::ProtocolError& error) {
        DropProcess();
        Stopped(stopped + " (its host answered wrongly: " + error.what() + ")");
        return kStatusDriverStopped;
    }
    // Tested before the timeout so that an interrupted call is reported as the technician's stop
    // even when the wait also ran out.
    if (m_process->Interrupted()) {
        DropProcess();
        Stopped("Stopped by the technician during " + CallText(call));
        return kStatusDriverStopped;
    }
    if (got == ChildProcess::Received::TimedOut) {
        DropProcess();
        Stopped("The driver library did not answer " + CallText(call) + " within " +
                Seconds(m_timeout));
        return kStatusDriverTimedOut;
    }
    // What is left is a host that closed its output without a whole answer; how it ended is
    // awaited before it is dropped.
    const std::string how = m_process->WaitForEnd(kEndGrace);
    DropProcess();
    Stopped(stopped + " (" + how + ")");
    return kStatusDriverStopped;
}

// Restarts the host when the last one was dropped. A failed restart sets session to 0 and keeps
// the reason as the not-running message, without sending anything.
Status HostedDriver::Init(const std::string& resource, std::int16_t idQuery, std::int16_t reset,
                          std::uint32_t& session) {
    if (!m_process) {
        try {
            Start();
        } catch (const DriverLoadError& error) {
            session = 0;
            m_notRunningMessage =
                std::string("The driver library could not be started again: ") + error.what();
            return kStatusDriverNotRunning;
        }
    }
    FrameWriter request;
    // session is sent as well as returned; the answer is the status followed by the session number
    // the library gave.
    request.Put(Call::Init).PutText(resource).Put(idQuery).Put(reset).Put(session);
    const Status status = Exchange(Call::Init, request, [&](FrameReader& answer) {
        const auto answered = answer.Get<Status>();
        session = answer.Get<std::uint32_t>();
        return answered;
    });
    // A session of a host that is gone is no session.
    if (!m_process) session = 0;
    return status;
}

Status HostedDriver::Close(std::uint32_t session) {
    FrameWriter request;
    request.Put(Call::Close).Put(session);
    return Exchange(Call::Close, request, [](FrameReader& answer) { return answer.Get<Status>(); });
}

// Shared by ReadNonvol and DownloadNonvol: the request carries the whole image, and the answer
// must carry a whole image back, since GetBytes reads exactly the image's size.
Status HostedDriver::ExchangeImage(Call call, std::uint32_t session, std::int16_t slot,
                                   NonVolImage& image) {
    FrameWriter request;
    request.Put(call).Put(session).Put(slot).PutBytes(image);
    // Decoded into a copy so a short or failed answer cannot leave the caller's image half
    // written.
    NonVolImage returned = image;
    const Status status = Exchange(call, request, [&](FrameReader& answer) {
        const auto answered = answer.Get<Status>();
        answer.GetBytes(returned);
        return answered;
    });
    // Only a whole answer changes the image: a host that failed leaves it as it was.
    if (m_process) image = returned;
    return status;
}

Status HostedDriver::ReadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    return ExchangeImage(Call::ReadNonvol, session, slot, image);
}

Status HostedDriver::DownloadNonvol(std::uint32_t session, std::int16_t slot, NonVolImage& image) {
    return ExchangeImage(Call::DownloadNonvol, session, slot, image);
}

Status HostedDriver::GetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t count,
                                  std::int32_t* counts, std::int32_t& countRef) {
    // The library may write count + 1 counters; the caller's array holds that many.
    const std::int32_t given = counts == nullptr || count < 0 ? 0 : count + 1;
    // 65536 or more is refused before any request, with the host left running; the reason goes
    // into m_stopMessage, which ErrorMessage returns for kStatusDriverTooManyRelays.
    if (count >= host::kMaxCounters) {
        m_stopMessage = CallText(Call::GetOdometers) + ": " + std::to_string(count) +
                        " relays are more than the driver host carries";
        return kStatusDriverTooManyRelays;
    }
    FrameWriter request;
    request.Put(Call::GetOdometers).Put(session).Put(slot).Put(count);
    // Sent apart from given because given is 0 both for a null array and for a negative count, and
    // only this flag tells them apart.
    request.Put(static_cast<std::uint8_t>(counts != nullptr)).Put(given);
    for (std::int32_t i = 0; i < given; ++i) request.Put(counts[i]);
    request.Put(countRef);
    std::vector<std::int32_t> returned(static_cast<std::size_t>(given));
    std::int32_t returnedRef = countRef;
    const Status status = Exchange(Call::GetOdometers, request, [&](FrameReader& answer) {
        const auto answered = answer.Get<Status>();
        // The host must answer with exactly as many counters as were sent; any other number is a
        // ProtocolError, which drops the host.
        if (answer.Get<std::int32_t>() != given) throw host::ProtocolError("counter count");
        for (std::int32_t& counter : returned) counter = answer.Get<std::int32_t>();
        returnedRef = answer.Get<std::int32_t>();
        return answered;
    });
    if (m_process) {
        // returned holds given counters, so nothing is written when counts is null or count is
        // negative.
        std::copy(returned.begin(), returned.end(), counts);
        countRef = returnedRef;
    }
    return status;
}

Status HostedDriver::ResetOdometers(std::uint32_t session, std::int16_t slot, std::int32_t& count) {
    FrameWriter request;
    request.Put(Call::ResetOdometers).Put(session).Put(slot).Put(count);
    // count is both sent and returned; it changes only when the exchange completed.
    std::int32_t returned = count;
    const Status status = Exchange(Call::ResetOdometers, request, [&](FrameReader& answer) {
        const auto answered = answer.Get<Status>();
        returned = answer.Get<std::int32_t>();
        return answered;
    });
    if (m_process) count = returned;
    return status;
}

// Reasons the program recorded itself win over asking the host: a stop status with a recorded
// reason returns it, and a missing host or kStatusDriverNotRunning returns the not-running message
// when one is set. Otherwise the library is asked through Exchange.
std::string HostedDriver::ErrorMessage(std::uint32_t session, Status status) {
    if ((status == kStatusDriverStopped || status == kStatusDriverTimedOut ||
         status == kStatusDriverTooManyRelays) &&
        !m_stopMessage.empty())
        return m_stopMessage;
    if (!m_process || status == kStatusDriverNotRunning) {
        if (!m_notRunningMessage.empty()) return m_notRunningMessage;
    }
    FrameWriter request;
    request.Put(Call::ErrorMessage).Put(session).Put(status);
    std::string text;
    const Status got = Exchange(Call::ErrorMessage, request, [&](FrameReader& answer) {
        text = answer.GetText();
        // The answer carries only text; 0 marks that the exchange completed.
        return Status{0};
    });
    // A library that fails in its message call gives the failure as its message.
    if (got != 0) {
        // Exchange failed, so a reason was recorded: the not-running message for a missing host,
        // the stop message otherwise; OwnStatusText is used only when that reason is empty.
        const std::string& said =
            got == kStatusDriverNotRunning ? m_notRunningMessage : m_stopMessage;
        const char* ownText = OwnStatusText(got);
        return said.empty() && ownText != nullptr ? std::string(ownText) : said;
    }
    return text;
}

// 0 when there is no host.
long HostedDriver::HostProcessId() const { return m_process ? m_process->Id() : 0; }

// ---------------------------------------------------------------------------------------------
// Which host.

std::filesystem::path ProgramFolder() {
#ifdef _WIN32
    // GetModuleFileNameW returns the buffer's size when the name was cut short, so the buffer
    // doubles from MAX_PATH until the length fits: 260, 520, 1040 and so on.
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
#else
    return ProgramFolderFrom("/proc/self/exe");
#endif
}

#ifndef _WIN32
namespace {
/// The current folder when the program started, against which a relative name it was started
/// by is read; taken before main can change it.
const std::filesystem::path g_startFolder = [] {
    // The error is not reported: an empty folder only makes ProgramFolderFrom give up on a
    // relative start name.
    std::error_code error;
    return std::filesystem::current_path(error);
}();
}  // namespace

std::filesystem::path ProgramFolderFrom(const std::filesystem::path& selfLink) {
    std::error_code error;
    // On Linux this link names the running executable; a failure or a relative target falls back
    // to the name the program was started by.
    const auto self = std::filesystem::read_symlink(selfLink, error);
    if (!error && self.is_absolute()) return self.parent_path();
    // The name the system started the program by, kept in the program's own memory.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') return {};
    std::filesystem::path program(started);
    // A relative start name such as ./bin/telk with a start folder of /opt/app becomes
    // /opt/app/bin/telk after normalising, giving the folder /opt/app/bin.
    if (program.is_relative()) {
        if (g_startFolder.empty()) return {};
        program = g_startFolder / program;
    }
    return program.lexically_normal().parent_path();
}
#endif

// On Windows the bitness picks one of two executables; elsewhere there is one name whatever the
// bitness, so ChooseDriverHost's wrong-bitness message never applies.
std::filesystem::path DriverHostName([[maybe_unused]] int bitness) {
#ifdef _WIN32
    return bitness == 32 ? "telk-driver-host32.exe" : "telk-driver-host64.exe";
#else
    return "telk-driver-host";
#endif
}

std::optional<std::filesystem::path> FindDriverHost(const std::filesystem::path& programFolder,
                                                    const std::filesystem::path& name) {
    // A relative folder would be read from the current one, where anyone may have put a file.
    if (!programFolder.is_absolute()) return std::nullopt;
    // The program's own folder first, then ../libexec/telk-nonvol beside it; the first regular
    // file wins, and an error while checking counts as absent.
    for (const auto& candidate :
         {programFolder / name, programFolder / ".." / "libexec" / "telk-nonvol" / name}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

// Any failed read, including on a file that cannot be opened, gives nullopt, as does a magic other
// than the two.
std::optional<int> LibraryBitness(const std::filesystem::path& library) {
    std::ifstream file(library, std::ios::binary);
    const auto readAt = [&file](std::streamoff offset, auto& value) {
        file.seekg(offset);
        return static_cast<bool>(file.read(reinterpret_cast<char*>(&value), sizeof value));
    };
    // MZ, then at 0x3C the offset of "PE\0\0", the file header (20 bytes) and the optional
    // header, whose first word says PE32 (0x10B) or PE32+ (0x20B). Little-endian throughout.
    std::array<unsigned char, 2> mz{};
    std::array<unsigned char, 4> offsetBytes{};
    if (!readAt(0, mz) || mz[0] != 'M' || mz[1] != 'Z' || !readAt(0x3C, offsetBytes))
        return std::nullopt;
    // Assembled byte by byte, so the result is the same whatever the machine's byte order; the top
    // byte is widened first so shifting it by 24 stays in range.
    const std::streamoff pe = offsetBytes[0] | offsetBytes[1] << 8 | offsetBytes[2] << 16 |
                              static_cast<std::streamoff>(offsetBytes[3]) << 24;
    std::array<unsigned char, 4> signature{};
    std::array<unsigned char, 2> magic{};
    // pe + 24 skips the 4-byte signature and the 20-byte file header: with the offset 0x80, the
    // magic is read at 0x98.
    if (!readAt(pe, signature) || signature != std::array<unsigned char, 4>{'P', 'E', 0, 0} ||
        !readAt(pe + 24, magic))
        return std::nullopt;
    const int word = magic[0] | magic[1] << 8;
    if (word == 0x10B) return 32;
    if (word == 0x20B) return 64;
    return std::nullopt;
}

std::filesystem::path ChooseDriverHost(const std::filesystem::path& library,
                                       const std::filesystem::path& folder) {
    CheckDriverLibraryFile(library);
    if (!folder.is_absolute())
        throw DriverLoadError(
            "The driver host cannot be found: where this program is cannot be told");
    // The bitness of this program's own build: 64 with 8-byte pointers, 32 with 4-byte ones.
    constexpr int ownBitness = sizeof(void*) * 8;
    // A file that is no Windows library goes to the host of the program's own bitness, whose
    // loader then says what is wrong with it.
    const int bitness = LibraryBitness(library).value_or(ownBitness);
    const std::filesystem::path name = DriverHostName(bitness);
    if (const auto host = FindDriverHost(folder, name)) return *host;
    // The host of the other bitness is looked for only to explain the failure; where both names
    // are the same this is skipped.
    const std::filesystem::path other = DriverHostName(bitness == 32 ? 64 : 32);
    if (other != name && FindDriverHost(folder, other)) {
        const std::string wanted = std::to_string(bitness);
        const std::string found = bitness == 32 ? "64" : "32";
        throw DriverLoadError("Driver library " + PathToUtf8(library) + " is a " + wanted +
                              "-bit library, and this program has no " + wanted +
                              "-bit driver host (" + PathToUtf8(name) + "), only the " + found +
                              "-bit one");
    }
    throw DriverLoadError(
        "The driver host " + PathToUtf8(name) + " is neither in " + PathToUtf8(folder) +
        " nor in " + PathToUtf8((folder / ".." / "libexec" / "telk-nonvol").lexically_normal()));
}

}  // namespace telk
