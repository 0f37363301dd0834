// Loads the soak run's hand (soak_hand.h) into the application as a Qt generic plugin.
#include "soak_hand.h"

#include <QGenericPlugin>

using namespace Qt::StringLiterals;

namespace {

class SoakHandPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "soak_hand.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        // The application keeps the objects its generic plugins create and deletes them on exit.
        return key.compare(u"kestrelinksoakhand"_s, Qt::CaseInsensitive) == 0 ? new soak::SoakHand : nullptr;
    }
};

} // namespace

#include "soak_hand_plugin.moc"
