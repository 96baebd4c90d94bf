// A client that speaks the session bus's messages directly, with none of the suite's
// object layer: one connection that introspects the main program's Application class,
// creates the object, and calls it by DISPID. It prints one line per step:
//   class <the introspected methods>
//   created <object path>
//   Name <text>
//   Count <number>
//   Item(0) <error name> | <description> | hr <hex> | source <text> | scode <hex>
// and waits for a line on its input before it ends (its objects live until then).

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QRegularExpression>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString kInterface = QStringLiteral("org.korvane.lumetrik.COM");

// A reply's value as text: nested structures, variants and arrays spelled out, so that
// object paths can be found in it.
QString Describe(const QVariant& value);

QString DescribeArgument(const QDBusArgument& argument) {
    QString out;
    switch (argument.currentType()) {
    case QDBusArgument::StructureType: {
        argument.beginStructure();
        out += "(";
        while (!argument.atEnd())
            out += Describe(argument.asVariant()) + " ";
        argument.endStructure();
        return out + ")";
    }
    case QDBusArgument::ArrayType: {
        argument.beginArray();
        out += "[";
        while (!argument.atEnd())
            out += Describe(argument.asVariant()) + " ";
        argument.endArray();
        return out + "]";
    }
    default:
        return Describe(argument.asVariant());
    }
}

QString Describe(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return DescribeArgument(value.value<QDBusArgument>());
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return Describe(value.value<QDBusVariant>().variant());
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QString ObjectPathIn(const QString& text) {
    const auto match = QRegularExpression(QStringLiteral("/com/Object_[0-9]+")).match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

void Print(const QString& line) {
    std::printf("%s\n", line.toStdString().c_str());
    std::fflush(stdout);
}

QDBusMessage Invoke(QDBusConnection& bus, const QString& service, const QString& path, int dispid,
                    unsigned short flags, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kInterface, "Invoke");
    QVariantList wrapped;
    for (const QVariant& a : arguments)
        wrapped << QVariant::fromValue(QDBusVariant(a));
    call << dispid << QVariant::fromValue(static_cast<ushort>(flags)) << wrapped
         << QVariant::fromValue(QList<int>());
    return bus.call(call, QDBus::Block, 60000);
}

QString Failure(const QDBusMessage& reply) {
    // The description is the error's text (its first argument); then the HRESULT, the
    // source, the help file, the help context, the argument index and the scode.
    const QVariantList a = reply.arguments();
    auto hex = [](int value) { return QString::number(static_cast<uint>(value), 16); };
    return reply.errorName() + " | " + reply.errorMessage() + " | hr " +
           (a.size() > 1 ? hex(a[1].toInt()) : QString()) + " | source " +
           (a.size() > 2 ? a[2].toString() : QString()) + " | scode " +
           (a.size() > 6 ? hex(a[6].toInt()) : QString());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString service = QString::fromLocal8Bit(argv[1]);
    const QString classPath = QString::fromLocal8Bit(argc > 2 ? argv[2] : "");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 3;

    QDBusMessage introspect = bus.call(QDBusMessage::createMethodCall(
        service, classPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect")));
    const QString xml = introspect.arguments().value(0).toString();
    Print(QStringLiteral("class ") +
          (xml.contains(QStringLiteral("CreateInstance")) ? "CreateInstance" : "none"));

    QDBusMessage create = QDBusMessage::createMethodCall(service, classPath, kInterface,
                                                         QStringLiteral("CreateInstance"));
    create << QStringLiteral("{00020400-0000-0000-C000-000000000046}");
    const QDBusMessage created = bus.call(create, QDBus::Block, 60000);
    if (created.type() == QDBusMessage::ErrorMessage) {
        Print("created failed " + Failure(created));
        return 4;
    }
    const QString object = ObjectPathIn(Describe(created.arguments().value(0)));
    Print("created " + object);

    const QDBusMessage name = Invoke(bus, service, object, 0, 2, {});
    Print(name.type() == QDBusMessage::ErrorMessage
              ? "Name failed " + Failure(name)
              : "Name " + Describe(name.arguments().value(0)));
    const QDBusMessage analyses = Invoke(bus, service, object, 3, 2, {});
    const QString collection = ObjectPathIn(Describe(analyses.arguments().value(0)));
    const QDBusMessage count = Invoke(bus, service, collection, 1, 2, {});
    Print(count.type() == QDBusMessage::ErrorMessage
              ? "Count failed " + Failure(count)
              : "Count " + Describe(count.arguments().value(0)));
    const QDBusMessage item = Invoke(bus, service, collection, 0, 2, {QVariant(int(0))});
    Print(item.type() == QDBusMessage::ErrorMessage ? "Item(0) " + Failure(item)
                                                    : "Item(0) answered");
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
