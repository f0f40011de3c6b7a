// px40ctl convert: an MP3 to the exact bytes one of the card's sound slots
// receives, through the same decode and conversion as the send dialog.
#include "Command.h"
#include "DefinitionSource.h"

#include "audio/SoundConverter.h"
#include "base/EventIds.h"
#include "base/NotifyCenter.h"
#include "base/QueuedUiLoop.h"
#include "model/ChainResourceProvider.h"
#include "model/DeviceModel.h"
#include "model/FolderResourceProvider.h"
#include "model/RuleSet.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace px40ctl {
namespace convert {

// Converts one MP3 file or built-in sound into a sound slot's bytes and writes them to a file.
// Setup binds the options into a shared ConvertArgs. After parsing, Convert loads the rule set and
// resources through LoadRules and starts an asynchronous decode on a run loop this thread owns. It
// waits for the decoder's finish event, converts the decoded WAV to the rule's format and writes
// the result with WriteFileAtomically. The decoder's temporary WAV is deleted once conversion has
// been tried, whatever its outcome.
struct ConvertArgs {
    std::string input;
    std::string output;
    // Passed to StartDecode; the converter's Limit() for this slot is what the summary line
    // reports.
    int slot = 1;
    // Percent, held to 0 to 100 by the option's range check.
    float volume = 100;
    std::string model { vy::kModelPX40 };
    // When set, input is a built-in sound name looked up through the resource chain instead of a
    // file path.
    bool fromResource = false;
    DefinitionSource source;
};

// Writes next to the destination and renames, so a failed write never
// leaves half a file under the asked name.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary file sits in the destination's folder, so the rename stays on one filesystem;
    // for example, "out.bin" written by process 1234 goes first to "out.bin.part1234".
    std::string temp = path + ".part" + std::to_string(::getpid());
    {
        // The stream lives only in this block, so the file is closed before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // A failed write or flush leaves the stream failed; the partial temporary file is then
        // removed and the destination is not touched.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code error;
    // An existing file at path is replaced; the error_code overload reports failure instead of
    // throwing.
    std::filesystem::rename(temp, path, error);
    if (error) {
        // The error code is reused here only so that a failed removal does not throw; false is
        // returned either way.
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

// The rule set as the program has it for `model`: the rule document of the
// chosen definitions, then the model's override. `resources` also serves the
// built-in sounds.
bool LoadRules(const ConvertArgs& args, vy::RuleSet& rules, vy::CChainResourceProvider& resources)
{
    OpenedDefinitions opened;
    std::string error;
    // True when the user gave an archive or data folder; failing to open it is then an error, not
    // a fallback to the default rules.
    const bool named = !args.source.archive.empty() || !args.source.dataDir.empty();
    if (OpenDefinitions(args.source, opened, error)) {
        // Shared, so the rule load and the resource chain use the same provider.
        std::shared_ptr<const vy::IResourceProvider> documents(std::move(opened.resources));
        // A missing rule document only warns; the run carries on.
        if (!rules.Load(*documents))
            std::cerr << "px40ctl: no rule document in the " << opened.description << ": using the default rules\n";
        // Appended before the data-folder provider below, which is added only when a folder was
        // given.
        resources.Append(documents);
        // A folder of documents may also hold built-in sounds as mp3/<name>.mp3.
        if (!args.source.dataDir.empty())
            resources.Append(std::make_shared<vy::CFolderResourceProvider>(args.source.dataDir));
    } else if (named) {
        PrintError(error);
        return false;
    } else {
        // Without product data the program runs on the reset values too.
        std::cerr << "px40ctl: " << error << ": using the default rules\n";
        // Nothing was named and nothing was found, so the reset values are used; the model
        // override below still applies.
        rules.Reset();
    }
    // Reached after either the loaded documents or the reset, so the model's values are laid over
    // both.
    rules.ApplyModelOverride(args.model);
    return true;
}

int Convert(const ConvertArgs& args)
{
    vy::RuleSet rules;
    vy::CChainResourceProvider resources;
    if (!LoadRules(args, rules, resources))
        return kExitFailed;
    // Taken after the override, so the format and limits follow --model.
    const vy::SoundRule rule = vy::SoundRule::From(rules);

    vy::CRunLoop loop;
    // The finish handler below and loop.Run both run on this thread.
    loop.AdoptCurrentThread();
    vy::SNotifyCenter center(loop);
    // Stays -1 if the loop ends without a finish event, and the status checks below then treat the
    // run as a failure.
    int status = -1;
    std::string wavPath;
    // Subscribed before StartDecode, so the finish event cannot arrive unheard; the handler
    // records the status and WAV path and ends loop.Run.
    vy::CEventSubscription subscription(center, vy::events::kDecoderFinsh, [&](const vy::CEventBase& event) {
        const auto& finished = static_cast<const vy::EventDecoderFinsh&>(event);
        status = finished.Status();
        wavPath = finished.WavPath();
        loop.Quit();
    });

    std::error_code missing;
    // Only file input is checked here; a resource name is resolved only while decoding.
    if (!args.fromResource && !std::filesystem::is_regular_file(args.input, missing)) {
        PrintError("no such file: " + args.input);
        return kExitFailed;
    }
    // The converter is given pointers to resources, center and rules, all locals that outlive it.
    vy::CSoundConverter converter(&resources, &center, &rules);
    // False means decoding never started, so the loop is never run.
    if (!converter.StartDecode(args.slot, nullptr, args.input, args.volume, args.fromResource, rule)) {
        PrintError("cannot start decoding: the slot's length limit leaves no second, or no temporary file can be "
                   "made in $TMPDIR");
        return kExitFailed;
    }
    // Blocks until the finish handler calls Quit.
    loop.Run();
    if (status == vy::CLibmadDecoder::kStatusFormatChanges) {
        PrintError("cannot decode " + args.input + ": its sample rate or channels change part way");
        return kExitFailed;
    }
    // Only status 1 goes on to conversion; every other value ends here.
    if (status != 1) {
        PrintError("cannot decode " + args.input
            + (args.fromResource ? ": no such built-in sound, or no MP3 frame in it"
                                 : ": unreadable, or no MP3 frame could be decoded"));
        return kExitFailed;
    }
    bool converted = converter.ConvertForDevice(wavPath, rule);
    // The decoder is reset and the temporary WAV removed before the conversion result is checked,
    // so the file is deleted on both outcomes.
    converter.Decoder().Reset();
    std::error_code ignored;
    std::filesystem::remove(wavPath, ignored);
    if (!converted) {
        PrintError("cannot convert " + args.input + " to " + std::to_string(rule.channelNum) + " channel(s), "
            + std::to_string(rule.soundSampleRate) + " Hz, " + std::to_string(rule.bitPerSample) + " bits");
        return kExitFailed;
    }
    // A failed write leaves no file under the output name.
    if (!WriteFileAtomically(args.output, converter.Output())) {
        PrintError("cannot write " + args.output);
        return kExitFailed;
    }
    // The summary goes to standard output, for example "slot 1: limit 10 s, 1 channel, 44100 Hz,
    // 16 bits, WAV image: 882044 bytes".
    std::cout << "slot " << args.slot << ": limit " << converter.Limit() << " s, " << rule.channelNum
              << (rule.channelNum == 1 ? " channel, " : " channels, ") << rule.soundSampleRate << " Hz, "
              << rule.bitPerSample << " bits, " << (rule.adpcm ? "IMA ADPCM" : "WAV image") << ": "
              << converter.Output().size() << " bytes\n";
    return kExitOk;
}

void Setup(CLI::App& app, int& exitCode)
{
    // The callback holds a copy of this pointer, so the parsed values outlive Setup.
    auto args = std::make_shared<ConvertArgs>();
    CLI::App* sub = app.add_subcommand("convert", "Convert an MP3 to the bytes a sound slot of the card receives");
    sub->add_option("IN", args->input, "MP3 file (with --from-resource: a built-in sound's name)")->required();
    sub->add_option("-o,--output", args->output, "Output file")->required();
    // The check accepts 0 to 255; capture_default_str makes the help show the default, 1.
    sub->add_option("--slot", args->slot, "Sound slot (1 to 5 on the sound pad page); selects the length limit")
        ->check(CLI::Range(0, 255))
        ->capture_default_str();
    sub->add_option("--volume", args->volume, "Send volume in percent: sound volume / 100 x system master volume")
        ->check(CLI::Range(0.0f, 100.0f))
        ->capture_default_str();
    sub->add_option(
           "--model", args->model, "Device model: PX40 stores WAV images at 44100 Hz, others IMA ADPCM at 48000 Hz")
        ->capture_default_str();
    sub->add_flag("--from-resource", args->fromResource,
        "IN names a built-in sound (type mp3) of the archive or folder, such as DJ_ZS");
    AddDefinitionOptions(sub, args->source);
    // Runs after parsing; exitCode is captured by reference, so it must outlive the parse.
    sub->callback([args, &exitCode] { exitCode = Convert(*args); });
}

// Constructed at static initialisation with the command name and Setup.
CCommandRegistrar registrar("convert", Setup);

} // namespace convert
} // namespace px40ctl
