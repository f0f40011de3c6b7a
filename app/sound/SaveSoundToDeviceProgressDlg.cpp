/*
 * Runs a modal dialog that sends one sound to a card slot in three stages. The constructor marks
 * the client busy. OnInitDialog starts decoding at the send volume. OnDecoderFinished converts the
 * decoded WAV and starts a CSoundTransferThread. The thread's messages drive the bar through
 * HandleMessage. Every outcome goes through Finish, which records the failure text and ends the
 * dialog; Run shows that text once DoModal returns, and the destructor stops the thread and clears
 * the busy flag.
 */
#include "app/sound/SaveSoundToDeviceProgressDlg.h"

#include "app/shell/VYAudioApp.h"
#include "app/sound/SendProgressText.h"
#include "audio/LibmadDecoder.h"
#include "audio/SystemVolume.h"
#include "base/Log.h"
#include "model/RuleSet.h"
#include "protocol/SoundTransferThread.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/SliderBar.h"
#include "ui/toolkit/Tr.h"

#include <algorithm>
#include <filesystem>

namespace vy {
namespace {

// The worker ends by itself within its attempts' time; this only bounds the
// wait when the dialog goes while it still runs.
constexpr int kTransferStopMs = 50000;

} // namespace

CSaveSoundToDeviceProgressDlg::CSaveSoundToDeviceProgressDlg(
    SSendDataContext context, std::string path, int slot, int volume, bool fromResource, QWidget* owner)
    : SHostDialog(kLayout, owner)
    , m_context(std::move(context))
    , m_path(std::move(path))
    , m_slot(slot)
    , m_volume(volume)
    , m_fromResource(fromResource)
    , m_center(m_context.center ? m_context.center : SNotifyCenter::Current())
    , m_converter(m_context.resources, m_center, m_context.rules)
{
    if (m_context.setBusy)
        m_context.setBusy(true);
}

CSaveSoundToDeviceProgressDlg::~CSaveSoundToDeviceProgressDlg()
{
    // Dropping the subscription first keeps decoder-finished events from reaching a dialog that is
    // being torn down.
    m_decoderDone.Reset();
    // The thread reads the converter's output buffer, so it is stopped and dropped before the
    // decoder is reset and the converter goes.
    if (m_transfer && !m_transfer->Stop(kTransferStopMs))
        VY_LOG("send dialog: the sound transfer did not end in time");
    m_transfer.reset();
    m_converter.Decoder().Reset();
    if (m_context.setBusy)
        m_context.setBusy(false);
}

float CSaveSoundToDeviceProgressDlg::SendVolume(int padVolume, int masterVolume)
{
    // The pad volume scales the master percent: a pad at 50 with a master of 80 sends at 40.0.
    return static_cast<float>(padVolume) / 100.0f * static_cast<float>(masterVolume);
}

int CSaveSoundToDeviceProgressDlg::Run(QWidget* owner)
{
    int code = DoModal(owner);
    // A program that is ending (the session ends) asks nothing more.
    const CVYAudioApp* host = CVYAudioApp::Instance();
    // Finish leaves the text empty on success, so only a failure is shown, and only while the
    // program is not quitting.
    if (!m_failureText.empty() && !(host && host->QuitRequested())) {
        const unsigned icon = m_failureTitle == kTitleError ? MB_ICONERROR : MB_ICONINFORMATION;
        SMessageBox(owner, Tr(m_failureText), Tr(m_failureTitle), MB_OK | icon);
    }
    return code;
}

bool CSaveSoundToDeviceProgressDlg::OnInitDialog()
{
    m_waitingTip = FindChildByName("waitting_tip");
    m_sendProgress = FindChildByName("send_progress");
    m_progressBar = FindChildByName("mood_effect");
    m_tipText = FindChildByName("txt_tip");
    // The bar must really be an SProgress, because HandleMessage casts it again to set its range
    // and value.
    if (!m_waitingTip || !m_sendProgress || !dynamic_cast<SProgress*>(m_progressBar) || !m_tipText) {
        // Nothing could show the transfer, and the user cannot close the
        // dialog: give up at once.
        VY_LOG("send dialog: the layout lacks a control it needs");
        // The dialog cannot be closed by the user, so ending it here is the only way out.
        Finish(kConvertFailed, kTitleNotice);
        return true;
    }
    m_sendProgress->SetVisible(false);
    m_waitingTip->SetVisible(true);

    if (!m_context.protocol) {
        Finish(kTransferFailed, kTitleError);
        return true;
    }
    // The subscription is made before the decode starts, so the finished event cannot be missed.
    m_decoderDone = CEventSubscription(
        *m_center, events::kDecoderFinsh, [this](const CEventBase& event) { OnDecoderFinished(event); });
    const int master = m_context.masterVolume ? m_context.masterVolume() : GetSystemMasterVolume();
    const float sendVolume = SendVolume(m_volume, master);
    VY_LOG("send dialog: %s to slot %d at %.1f%% (pad %d, system %d)", m_path.c_str(), m_slot, sendVolume, m_volume,
        master);
    if (!m_converter.StartDecode(m_slot, this, m_path, sendVolume, m_fromResource))
        Finish(kDecodeFailed, kTitleNotice);
    return true;
}

void CSaveSoundToDeviceProgressDlg::OnDecoderFinished(const CEventBase& event)
{
    const auto& finished = static_cast<const EventDecoderFinsh&>(event);
    // The center may carry other dialogs' decodes, and an event that arrives once a transfer runs
    // would start a second one.
    if (finished.Sender() != this || m_transfer)
        return;
    const std::string wavPath = finished.WavPath();
    // The intermediate WAV is deleted on every path once it has been read or has failed.
    auto removeWav = [&wavPath] {
        std::error_code ignored;
        if (!wavPath.empty())
            std::filesystem::remove(wavPath, ignored);
    };
    // Any status other than 1 ends the dialog, and the format-change status gets its own text.
    if (finished.Status() != 1) {
        removeWav();
        Finish(
            finished.Status() == CLibmadDecoder::kStatusFormatChanges ? kFormatChanges : kDecodeFailed, kTitleNotice);
        return;
    }
    const RuleSet& rules = m_context.rules ? *m_context.rules : RuleSet::Instance();
    const bool converted = m_converter.ConvertForDevice(wavPath, SoundRule::From(rules));
    removeWav();
    if (!converted || m_converter.Output().empty()) {
        Finish(kConvertFailed, kTitleNotice);
        return;
    }
    m_tipText->SetWindowText(Tr(kTipWaiting));
    SSoundTransferJob job;
    job.slot = static_cast<uint16_t>(m_slot);
    // The job points into the converter's buffer rather than copying it, and the buffer stays
    // unchanged until the dialog is destroyed.
    job.data = m_converter.Output().data();
    job.length = static_cast<uint32_t>(m_converter.Output().size());
    job.window = this;
    m_transfer = std::make_unique<CSoundTransferThread>(*m_context.protocol);
    if (!m_transfer->Start(job)) {
        m_transfer.reset();
        Finish(kThreadFailed, kTitleError);
    }
}

intptr_t CSaveSoundToDeviceProgressDlg::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    auto* bar = dynamic_cast<SProgress*>(m_progressBar);
    switch (msg) {
    case kMsgSoundAccepted:
        if (m_waitingTip)
            m_waitingTip->SetVisible(false);
        if (m_sendProgress)
            m_sendProgress->SetVisible(true);
        if (bar) {
            // In this message lParam carries the total length, and it becomes the bar's maximum.
            bar->SetRange(0, static_cast<int>(lParam));
            bar->SetValue(0);
        }
        m_sendStarted = std::chrono::steady_clock::now();
        // A negative total is clamped to 0, which makes SendProgressText return an empty text.
        ShowPercent(0, static_cast<uint64_t>(std::max<intptr_t>(0, lParam)));
        return 0;
    case kMsgSoundProgress:
        if (bar) {
            bar->SetValue(static_cast<int>(wParam));
            // The total comes from the bar's maximum, set when the card accepted the sound.
            ShowPercent(wParam, static_cast<uint64_t>(std::max(0, bar->GetMax())));
        }
        return 0;
    case kMsgSoundFinished:
        // Transfer failures and refusals get their own messages, and any other result counts as
        // success.
        if (wParam == kSoundTransferFailed)
            Finish(kTransferFailed, kTitleError);
        else if (wParam == kSoundTransferRefused)
            Finish(kTooLong, kTitleNotice);
        else
            Finish(nullptr, nullptr);
        return 0;
    default:
        return SHostDialog::HandleMessage(msg, wParam, lParam);
    }
}

void CSaveSoundToDeviceProgressDlg::ShowPercent(uint64_t sent, uint64_t total)
{
    SWindow* percent = FindChildByName("txt_send_percent");
    if (!percent)
        return;
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_sendStarted);
    percent->SetWindowText(SendProgressText(sent, total, static_cast<uint64_t>(elapsed.count())));
}

void CSaveSoundToDeviceProgressDlg::Finish(const char* text, const char* title)
{
    m_failureText = text ? text : "";
    m_failureTitle = title ? title : "";
    if (text)
        VY_LOG("send dialog: %s", text);
    // An empty text means success and closes with IDOK, while any failure closes with IDCANCEL.
    EndDialog(m_failureText.empty() ? IDOK : IDCANCEL);
}

} // namespace vy
