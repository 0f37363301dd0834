#pragma once

#include <QJSEngine>
#include <QPointer>

#include <type_traits>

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
        // Qt 6.4 constructs a default-constructible singleton itself and never calls `create`: the
        // screens would then see an instance of their own.
        static_assert(!std::is_default_constructible_v<T>,
                      "a QML singleton provided by the program must not be default-constructible");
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
