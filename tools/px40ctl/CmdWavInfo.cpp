// px40ctl wav-info: what the program's WAV reader makes of a file.
#include "Command.h"
#include "JsonOutput.h"

#include "audio/WaveFile.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

namespace px40ctl {
namespace wav_info {

// Arguments of wav-info. The file is only opened for reading.
struct WavInfoArgs {
    std::string file;
    bool json = false;
};

void Setup(CLI::App& app, int& exitCode)
{
    auto args = std::make_shared<WavInfoArgs>();
    CLI::App* sub = app.add_subcommand(
        "wav-info", "Print a WAV file's format, data length and header length, or why the file is refused");
    sub->add_option("FILE", args->file, "WAV file (only read, never changed)")->required();
    AddJsonFlag(sub, args->json);
    sub->callback([args, &exitCode] {
        vy::CWaveFile wave;
        vy::WaveFormatEx format;
        // OpenReadOnly fills format on success. On refusal the reader's own error text is shown,
        // and no format fields are printed.
        if (!wave.OpenReadOnly(args->file, &format)) {
            PrintError(args->file + " refused: " + wave.LastErrorText());
            exitCode = kExitFailed;
            return;
        }
        // Duration is data length divided by the average byte rate. For example, 352800 bytes at
        // 176400 bytes per second (44100 Hz, stereo, 16 bits) gives 2.000 s. A zero rate gives 0
        // instead of a division by zero.
        double seconds = format.avgBytesPerSec ? static_cast<double>(wave.GetDataLength()) / format.avgBytesPerSec : 0;
        char duration[32];
        // The text form prints exactly three decimals. The JSON form rounds the same value to the
        // millisecond so both agree.
        std::snprintf(duration, sizeof duration, "%.3f", seconds);
        if (args->json) {
            Json::Value document(Json::objectValue);
            document["format"] = "PCM";
            document["channels"] = format.channels;
            document["sample_rate"] = format.samplesPerSec;
            document["bits_per_sample"] = format.bitsPerSample;
            document["average_bytes_per_second"] = format.avgBytesPerSec;
            document["block_align"] = format.blockAlign;
            // Lengths are narrowed to Json::UInt for the document.
            document["data_length"] = static_cast<Json::UInt>(wave.GetDataLength());
            document["duration_seconds"] = std::round(seconds * 1000) / 1000; // to the millisecond, as the text
            document["header_length"] = static_cast<Json::UInt>(wave.GetHeaderLength());
            PrintJson(document);
            exitCode = kExitOk;
            return;
        }
        // "channel" is singular only for exactly one channel; zero and two or more read
        // "channels".
        std::cout << "format: PCM, " << format.channels << (format.channels == 1 ? " channel, " : " channels, ")
                  << format.samplesPerSec << " Hz, " << format.bitsPerSample << " bits\n"
                  << "average bytes per second: " << format.avgBytesPerSec << '\n'
                  << "block align: " << format.blockAlign << '\n'
                  << "data length: " << wave.GetDataLength() << " bytes (" << duration << " s)\n"
                  << "header length: " << wave.GetHeaderLength() << " bytes\n";
        // Both output forms end with kExitOk; only a refused file fails.
        exitCode = kExitOk;
    });
}

CCommandRegistrar registrar("wav-info", Setup);

} // namespace wav_info
} // namespace px40ctl
