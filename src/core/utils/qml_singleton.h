#pragma once

#include <QJSEngine>
#include <QPointer>

namespace kestrelink {

// The one instance of a service that QML sees as a singleton. The program that owns the service
// hands it in before it loads any QML (`QmlSingleton<T>::provide`), and takes it back when the
// service goes; the service's `create` answers it. QML never owns it.
template <typename T> class QmlSingleton {
public:
    static void provide(T *service) { instance() = service; }
    static void withdraw(T *service)
    {
        if (instance() == service) {
            instance() = nullptr;
        }
    }
    static T *create()
    {
        T *service = instance().data();
        Q_ASSERT_X(service, "QmlSingleton", "QML looked up a service before the program provided it");
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }

private:
    static QPointer<T> &instance()
    {
        static QPointer<T> service;
        return service;
    }
};

} // namespace kestrelink
