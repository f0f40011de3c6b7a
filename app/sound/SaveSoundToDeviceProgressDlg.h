#pragma once

#include "audio/SoundConverter.h"
#include "base/NotifyCenter.h"
#include "ui/toolkit/HostDialog.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vy {

class CSoundTransferThread;
class CVYAudioProtocol;
class IResourceProvider;
class RuleSet;
class SProgress;

// What the send dialog works with, given by the page that opens it.
struct SSendDataContext {
    CVYAudioProtocol* protocol = nullptr;
    const IResourceProvider* resources = nullptr; // the built-in sounds
    const RuleSet* rules = nullptr; // null: the process-wide rule set
    SNotifyCenter* center = nullptr; // null: the current center
    // Sets and clears the client's busy flag.
    std::function<void(bool)> setBusy;
    // The system master volume in percent; null: read from the sound server.
    std::function<int()> masterVolume;
};

// The modal dialog that sends one sound to a sound slot of the card: it
// decodes the sound with the send volume, converts it to the card's format,
// runs the transfer on a worker thread and shows its progress. It cannot be
// closed by the user; it closes itself when the transfer ends (or decoding,
// conversion or the thread fail) and then says what went wrong. The client
// is busy for the dialog's whole life.
class CSaveSoundToDeviceProgressDlg : public SHostDialog {
    Q_OBJECT
public:
    static constexpr const char* kLayout = "LAYOUT:XML_SENDDATA";
    static constexpr const char* kTipWaiting = "正在等待设备接受数据...";
    static constexpr const char* kDecodeFailed = "特效解码失败";
    static constexpr const char* kFormatChanges = "声音文件中途改变了采样率或声道数，无法转换";
    static constexpr const char* kConvertFailed = "特效载入失败";
    static constexpr const char* kThreadFailed = "创建线程失败";
    static constexpr const char* kTransferFailed = "载入特效失败";
    static constexpr const char* kTooLong = "特效下载失败：该特效时长已超出所限定时长";
    static constexpr const char* kTitleNotice = "提示";
    static constexpr const char* kTitleError = "错误";

    CSaveSoundToDeviceProgressDlg(
        SSendDataContext context, std::string path, int slot, int volume, bool fromResource, QWidget* owner = nullptr);
    ~CSaveSoundToDeviceProgressDlg() override;

    // Runs the dialog modally, then shows the failure it ended with (if any).
    int Run(QWidget* owner = nullptr);

    // The send volume: pad volume / 100 x master volume percent.
    static float SendVolume(int padVolume, int masterVolume);

    // What the dialog ended with: the message and its title (empty: done).
    const std::string& FailureText() const { return m_failureText; }
    const std::string& FailureTitle() const { return m_failureTitle; }
    const std::vector<uint8_t>& SentBytes() const { return m_converter.Output(); }

protected:
    bool OnInitDialog() override;
    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // The user cannot close it: it ends with the transfer.
    void OnClose() override { }
    void OnCancel() override { }
    void OnOK() override { }

private:
    void OnDecoderFinished(const CEventBase& event);
    void Finish(const char* text, const char* title);
    // The share sent and the time left, beside the bar.
    void ShowPercent(uint64_t sent, uint64_t total);

    SSendDataContext m_context;
    std::string m_path;
    int m_slot;
    int m_volume;
    bool m_fromResource;
    SNotifyCenter* m_center;
    CSoundConverter m_converter;
    CEventSubscription m_decoderDone;
    std::unique_ptr<CSoundTransferThread> m_transfer;
    SWindow* m_waitingTip = nullptr;
    SWindow* m_sendProgress = nullptr;
    SWindow* m_progressBar = nullptr;
    SWindow* m_tipText = nullptr;
    std::string m_failureText;
    std::string m_failureTitle;
    std::chrono::steady_clock::time_point m_sendStarted;
};

} // namespace vy
