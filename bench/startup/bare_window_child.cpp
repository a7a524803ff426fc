// What a bare Qt Quick program costs on this machine: a white window of the kiosk's size. It links
// Qt Quick alone, so its start loads no library a plain Qt Quick program would not.
#include "first_frame_report.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickView>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.resize(1080, 1920);
    view.setColor(Qt::white);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent root(view.engine());
    root.setData("import QtQuick\nRectangle { color: \"white\" }", QUrl());
    view.setContent(QUrl(), &root, root.create());
    first_frame_report::onFirstFrame(&view, [] { QCoreApplication::quit(); });
    view.show();
    return app.exec();
}
