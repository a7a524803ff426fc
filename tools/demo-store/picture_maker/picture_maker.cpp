// picture_maker <demo-store folder>: draws every picture that the shop's files name (the logo, the
// home screen's background, the category and the product pictures) into its pictures/ folder.
#include "demo_store.h"
#include "fake_menu.h"
#include "food_art.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSet>

#include <cstdio>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kPictureSize = 600;
constexpr qsizetype kTargetBytes = 44 * 1024;
constexpr int kBackgroundQuality = 85;

QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// "storage/products/x.jpg" lies at pictures/products/x.jpg.
QString fileFor(const DemoStore& store, const QString& picturePath)
{
    return QDir(store.picturesFolder()).filePath(picturePath.section(u'/', 1));
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The best JPEG quality that keeps a picture near the size a real menu photo has on the wire.
QByteArray encodeJpeg(const QImage& image)
{
    QByteArray bytes;
    for (int quality = 92; quality >= 40; quality -= 4) {
        bytes = encoded(image, "JPEG", quality);
        if (bytes.size() <= kTargetBytes)
            break;
    }
    return bytes;
}

// FNV-1a of the name: the same picture on every run (qHash is seeded per process).
quint32 seedOf(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash;
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(("[PictureMaker] cannot write " + path).toStdString());
}

void writePicture(const DemoStore& store, const QString& picture, const QByteArray& bytes)
{
    write(fileFor(store, picture), bytes);
    std::printf("%-48s %6lld bytes\n", qPrintable(picture), static_cast<long long>(bytes.size()));
}

void drawDish(const DemoStore& store, const QString& picture, FoodArt::Kind kind, const QString& name, quint32 seed)
{
    writePicture(store, picture, encodeJpeg(FoodArt::dish(kind, name, seed, kPictureSize)));
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: picture_maker <demo-store folder>\n", stderr);
        return 2;
    }
    try {
        const DemoStore store = DemoStore::load(QString::fromLocal8Bit(argv[1]));

        write(fileFor(store, text(store.config["kiosk"]["logo"])), encoded(FoodArt::logo(512), "PNG"));
        writePicture(store, text(store.config["kiosk"]["bg_portrait"]),
                     encoded(FoodArt::homeBackground(), "JPEG", kBackgroundQuality));

        // The products grown from templates reuse the hand-made ones' pictures: a picture is drawn
        // once, for the first entry that names it.
        QSet<QString> drawn;
        QHash<QString, FoodArt::Kind> kindOfCategory;
        for (const Json& category : store.categories) {
            const auto kind = FoodArt::kindFromName(text(category.value("art", Json())));
            kindOfCategory.insert(FakeMenu::idText(category["id"]), kind);
            const QString name = text(category["name"]);
            const QString picture = text(category.value("image", Json()));
            if (!drawn.contains(picture))
                drawDish(store, picture, kind, name, seedOf("category " + name));
            drawn.insert(picture);
        }
        for (const Json& product : store.products) {
            const QString name = text(product["name"]);
            const auto kind = kindOfCategory.value(FakeMenu::idText(product["category_id"]), FoodArt::Kind::Side);
            const QString picture = text(product.value("image", Json()));
            if (!drawn.contains(picture))
                drawDish(store, picture, kind, name, seedOf(name));
            drawn.insert(picture);
        }
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
