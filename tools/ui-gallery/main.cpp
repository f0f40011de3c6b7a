// ui-gallery: renders a layout offscreen to a PNG, for review and tests.
//   ui-gallery LAYOUT -o out.png [--archive FILE] [--dir FOLDER]... [--size WxH]
#include "model/ArchiveResourceProvider.h"
#include "model/FolderResourceProvider.h"
#include "ui/controls/CustomControls.h"
#include "ui/controls/VyEQ.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiApp.h"

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    CLI::App cli { "Renders a window layout offscreen to a PNG image." };
    std::string layout;
    std::string output;
    std::string archive;
    std::vector<std::string> dirs;
    std::string size;
    std::string uidef = "uidef:xml_init";
    std::string translator = "translator:lang_cn";
    cli.add_option("layout", layout, "layout name, e.g. LAYOUT:XML_MAINWND or XML_MAINWND")->required();
    cli.add_option("-o,--output", output, "PNG file to write")->required();
    cli.add_option("--archive", archive, "UI archive (ZIP) searched first");
    cli.add_option("--dir", dirs, "folders laid out as <TYPE>/<name>, searched after the archive");
    cli.add_option("--size", size, "window size WxH instead of the layout's");
    cli.add_option("--uidef", uidef, "UI definition to load");
    cli.add_option("--translator", translator, "translation table to load");
    std::string eqBands;
    cli.add_option(
        "--eq-bands", eqBands, "bands for every equaliser graph, \"gain@freq,...\" (q 1.7), the last one highlighted");
    CLI11_PARSE(cli, argc, argv);

    // The last argument 0 keeps a platform already set in the environment. It must be set before
    // QApplication is built, so Qt renders without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    vy::CUiApp app;
    vy::RegisterCustomControls(app);

    vy::CArchiveResourceProvider zip;
    // The app is handed a reference to each provider; unique_ptr keeps every provider at a fixed
    // address while the vector grows.
    std::vector<std::unique_ptr<vy::CFolderResourceProvider>> folders;
    // Folders are registered in reverse of their command-line order, and the archive after all of
    // them.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        folders.push_back(std::make_unique<vy::CFolderResourceProvider>(*it));
        app.AddResourceProvider(*folders.back());
    }
    if (!archive.empty()) {
        if (!zip.Open(archive)) {
            std::fprintf(stderr, "ui-gallery: cannot open archive %s\n", archive.c_str());
            return 1;
        }
        app.AddResourceProvider(zip);
    }
    app.LoadUiDef(uidef);
    app.LoadTranslator(translator);
    app.SetMessageBoxTemplate("LAYOUT:XML_MSGBOX");

    // A bare name gets the LAYOUT: prefix, so XML_MAINWND becomes LAYOUT:XML_MAINWND; a name
    // holding a colon is used as given.
    if (layout.find(':') == std::string::npos)
        layout = "LAYOUT:" + layout;
    vy::SHostWnd wnd(layout);
    if (!wnd.Create()) {
        std::fprintf(stderr, "ui-gallery: layout %s not found or not valid\n", layout.c_str());
        return 1;
    }
    wnd.SendMessage(vy::WM_INITDIALOG, 0, 0);
    if (!eqBands.empty()) {
        // Bands as the effect page adds them: flat first, then the gains, so
        // the last band set is the one shown shaded with its markers.
        std::vector<std::pair<double, double>> bands;
        // Splits on commas: "3@100,-2@1000" gives (3, 100) and (-2, 1000). A trailing comma ends
        // the loop, while an empty item such as one between ",," fails the parse below.
        for (size_t start = 0; start < eqBands.size();) {
            size_t comma = eqBands.find(',', start);
            std::string item = eqBands.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            double gain = 0;
            double freq = 0;
            // Both numbers must parse and the frequency must be positive. Otherwise the exit code
            // is 2, as for a bad --size.
            if (std::sscanf(item.c_str(), "%lf@%lf", &gain, &freq) != 2 || freq <= 0) {
                std::fprintf(stderr, "ui-gallery: bad band %s\n", item.c_str());
                return 2;
            }
            bands.emplace_back(gain, freq);
            start = comma == std::string::npos ? eqBands.size() : comma + 1;
        }
        for (vy::VyEQ* eq : wnd.findChildren<vy::VyEQ*>()) {
            // Every band is first added flat at gain 0 with q 1.7. The gains are set only after
            // the refresh and the markers, in the order given.
            for (const auto& band : bands)
                eq->AddBand(0, band.second, 1.7);
            eq->Refresh();
            eq->ShowBandwidthMarkers();
            for (size_t i = 0; i < bands.size(); ++i)
                eq->SetBandGain(static_cast<int>(i), bands[i].first);
        }
    }
    if (!size.empty()) {
        int w = 0;
        int h = 0;
        // "800x600" gives 800 by 600; a missing part or a non-positive side exits with 2.
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
            std::fprintf(stderr, "ui-gallery: bad size %s\n", size.c_str());
            return 2;
        }
        wnd.setFixedSize(w, h);
    }
    wnd.show();
    // One pass over pending events lets the shown window lay out and paint before it is grabbed.
    QApplication::processEvents();
    QPixmap image = wnd.grab();
    // A null pixmap and a failed save both report that the output could not be written.
    if (image.isNull() || !image.save(QString::fromStdString(output), "PNG")) {
        std::fprintf(stderr, "ui-gallery: cannot write %s\n", output.c_str());
        return 1;
    }
    // On success, prints the written path with the image's width and height.
    std::printf("%s: %dx%d\n", output.c_str(), image.width(), image.height());
    wnd.DestroyWindow();
    return 0;
}
