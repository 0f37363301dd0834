// Loads the layout probe (layout_probe.h) into the application as a Qt generic plugin.
#include "layout_probe.h"

#include <QGenericPlugin>

using namespace Qt::StringLiterals;

namespace {

class LayoutProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "layout_probe.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        // The application keeps the objects its generic plugins create and deletes them on exit.
        return key.compare(u"kestrelinklayoutprobe"_s, Qt::CaseInsensitive) == 0
                   ? new layoutprobe::LayoutProbe
                   : nullptr;
    }
};

} // namespace

#include "layout_probe_plugin.moc"
