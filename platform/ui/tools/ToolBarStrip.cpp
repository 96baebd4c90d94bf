// Build step: composes the two image strips of a toolbar resource (16 x 15 and 32 x 32
// pixels per command, light grey 192,192,192 as the transparent colour) from SVG or PNG
// pictures, and writes a C++ source that registers both strips and the resource's
// command list with the window layer. The pictures are the program's own drawings
// (GLYPHS folder, <name>.svg) or, failing that, icons of an installed freedesktop icon
// theme (THEME folder: scalable/*/<name>-symbolic.svg or <name>.svg, else the PNG of
// the size). A name found nowhere ends the build with its name.
//
// toolbar_strip OUT.cpp PNGPREFIX FUNCTION RESOURCE SMALL LARGE LIST GLYPHS THEME
// LIST: one "<command id> <picture name>" per line; '#' starts a comment.

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr QRgb kTransparent = 0xFFC0C0C0;

struct Entry {
    unsigned id = 0;
    std::string name;
};

// The file a picture name stands for; empty when there is none.
QString FindPicture(const QString& name, const QString& glyphs, const QString& theme, int size) {
    const QString own = glyphs + "/" + name + ".svg";
    if (QFileInfo::exists(own))
        return own;
    for (const QString& file : {name + "-symbolic.svg", name + ".svg"}) {
        QDirIterator it(theme + "/scalable", {file}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    const QString sized = QString("%1/%2x%2").arg(theme).arg(size);
    for (const QString& file : {name + "-symbolic.symbolic.png", name + ".png"}) {
        QDirIterator it(sized, {file}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    return {};
}

// The picture drawn into a square of the cell's height, on the left of the cell.
bool Draw(QPainter& p, const QString& file, const QRect& square) {
    if (file.endsWith(".svg")) {
        QSvgRenderer svg(file);
        if (!svg.isValid())
            return false;
        svg.render(&p, square);
        return true;
    }
    QImage image(file);
    if (image.isNull())
        return false;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(square, image);
    return true;
}

// Blends the drawn pictures onto the transparent grey. Nearly clear pixels become the
// grey itself; a visible pixel that happens to come out as the grey is moved off it so
// that it is not cut out.
QImage OnGrey(const QImage& drawn) {
    QImage out(drawn.size(), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb c = drawn.pixel(x, y);
            const int a = qAlpha(c);
            if (a < 24) {
                out.setPixel(x, y, kTransparent);
                continue;
            }
            auto mix = [a](int v, int g) { return (v * a + g * (255 - a) + 127) / 255; };
            QRgb m = qRgb(mix(qRed(c), 192), mix(qGreen(c), 192), mix(qBlue(c), 192));
            if (m == kTransparent)
                m = qRgb(192, 192, 193);
            out.setPixel(x, y, m);
        }
    return out;
}

QImage Strip(const std::vector<Entry>& entries, int w, int h, const QString& glyphs,
             const QString& theme, bool& ok) {
    QImage drawn(w * static_cast<int>(entries.size()), h, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(w, h);
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString name = QString::fromStdString(entries[i].name);
        const QString file = FindPicture(name, glyphs, theme, side <= 16 ? 16 : 32);
        const QRect square(static_cast<int>(i) * w + (w - side) / 2, (h - side) / 2, side, side);
        if (file.isEmpty() || !Draw(p, file, square)) {
            std::fprintf(stderr, "toolbar_strip: no picture '%s' for command %u\n",
                         entries[i].name.c_str(), entries[i].id);
            ok = false;
        }
    }
    p.end();
    return OnGrey(drawn.convertToFormat(QImage::Format_ARGB32));
}

std::string Bytes(const QByteArray& data) {
    std::ostringstream out;
    for (int i = 0; i < data.size(); ++i) {
        out << static_cast<unsigned>(static_cast<unsigned char>(data[i])) << ',';
        if (i % 24 == 23)
            out << '\n';
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(stderr, "usage: toolbar_strip OUT.cpp PNGPREFIX FUNCTION RESOURCE SMALL LARGE "
                             "LIST GLYPHS THEME\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string out = argv[1], pngPrefix = argv[2], function = argv[3];
    const unsigned resource = std::stoul(argv[4]), small = std::stoul(argv[5]),
                   large = std::stoul(argv[6]);
    const QString glyphs = argv[8], theme = argv[9];

    std::vector<Entry> entries;
    std::ifstream list(argv[7]);
    if (!list) {
        std::fprintf(stderr, "toolbar_strip: cannot read %s\n", argv[7]);
        return 1;
    }
    for (std::string line; std::getline(list, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        Entry e;
        if (fields >> e.id >> e.name)
            entries.push_back(e);
    }
    if (entries.empty()) {
        std::fprintf(stderr, "toolbar_strip: %s lists no command\n", argv[7]);
        return 1;
    }

    bool ok = true;
    const QImage smallStrip = Strip(entries, 16, 15, glyphs, theme, ok);
    const QImage largeStrip = Strip(entries, 32, 32, glyphs, theme, ok);
    if (!ok)
        return 1;
    // The strips are kept beside the source to be looked at.
    QByteArray smallPng, largePng;
    for (auto [image, bytes, suffix] : {std::tuple{&smallStrip, &smallPng, "-16.png"},
                                        std::tuple{&largeStrip, &largePng, "-32.png"}}) {
        QBuffer buffer(bytes);
        buffer.open(QIODevice::WriteOnly);
        QFile kept(QString::fromStdString(pngPrefix + suffix));
        if (!image->save(&buffer, "PNG") || !kept.open(QIODevice::WriteOnly) ||
            kept.write(*bytes) != bytes->size()) {
            std::fprintf(stderr, "toolbar_strip: cannot write %s%s\n", pngPrefix.c_str(), suffix);
            return 1;
        }
    }

    std::string ns, name = function;
    if (const size_t at = function.rfind("::"); at != std::string::npos) {
        ns = function.substr(0, at);
        name = function.substr(at + 2);
    }
    std::ostringstream src;
    src << "// Made by toolbar_strip from " << argv[7] << "; do not edit.\n"
        << "#include \"platform/gdi/Resources.h\"\n#include \"platform/ui/Controls.h\"\n\n";
    if (!ns.empty())
        src << "namespace " << ns << " {\n";
    src << "namespace {\nconst unsigned char kSmall[] = {\n"
        << Bytes(smallPng) << "};\n"
        << "const unsigned char kLarge[] = {\n"
        << Bytes(largePng) << "};\n} // namespace\n\n"
        << "// Toolbar resource " << resource << ": its two strips and its commands.\n"
        << "void " << name << "() {\n"
        << "    platform::gdi::RegisterImageResource(" << small << ", kSmall, sizeof kSmall);\n"
        << "    platform::gdi::RegisterImageResource(" << large << ", kLarge, sizeof kLarge);\n"
        << "    platform::ui::RegisterToolBarResource(" << resource << ", {" << small << ", "
        << large << ", {";
    for (size_t i = 0; i < entries.size(); ++i)
        src << (i ? ", " : "") << entries[i].id;
    src << "}});\n}\n";
    if (!ns.empty())
        src << "} // namespace " << ns << "\n";

    const std::string tmp = out + ".tmp";
    std::ofstream file(tmp, std::ios::binary);
    file << src.str();
    file.close();
    if (!file || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "toolbar_strip: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
