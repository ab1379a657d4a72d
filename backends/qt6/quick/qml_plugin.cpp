// The QML module ZembraFunctions: `import ZembraFunctions` gives the type Visualization.
#include <QQmlExtensionPlugin>
#include <QtQml>

#include <ZembraFunctions/host/qt6/visualization_item.h>

namespace ZembraFunctions::host::qt {

class QmlPlugin final : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

 public:
  void registerTypes(const char* uri) override { qmlRegisterType<VisualizationItem>(uri, 1, 0, "Visualization"); }
};

}  // namespace ZembraFunctions::host::qt

#include "qml_plugin.moc"
