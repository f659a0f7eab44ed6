#include "platform/qt/WaylandConnection.h"

#include <QGuiApplication>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#else
#include <qpa/qplatformnativeinterface.h>
#endif

#include <dlfcn.h>

namespace qtcompat {

namespace {

// The application's wl_display, or null off Wayland.
void* waylandDisplay() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0) && QT_CONFIG(wayland)
  auto* wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>();
  return wayland != nullptr ? wayland->display() : nullptr;
#elif QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  return nullptr;  // a Qt without Wayland
#else
  // Qt 6.4 has no public interface for it.
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native != nullptr ? native->nativeResourceForIntegration("wl_display") : nullptr;
#endif
}

}  // namespace

void settleWaylandConnection() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  void* display = waylandDisplay();
  if (display == nullptr) return;
  // The platform plugin has loaded the library; the programs do not link it.
  void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return;
  using RoundTrip = int (*)(void*);
  auto roundTrip = reinterpret_cast<RoundTrip>(dlsym(library, "wl_display_roundtrip"));
  if (roundTrip != nullptr) roundTrip(display);
  dlclose(library);
}

}  // namespace qtcompat
