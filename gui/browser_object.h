// The "ブラウザ" kind: a page viewer that opens local files and http/https
// pages, follows links, keeps a history and asks a hook before every
// navigation.
#pragma once
#include <QString>
#include <functional>
#include <string>

class QObject;
class QUrl;
class QWidget;

namespace kobu {

struct TKobuBase;

QWidget* NewBrowser(TKobuBase& base, QWidget* parent);
bool IsBrowser(const QWidget* w);
// Called before every navigation (a link, a script's URL, back and forward)
// with the address about to be opened; returning false cancels it.
void SetBrowserNavigationHook(QWidget* browser, std::function<bool(const QUrl&)> hook);
// The current location ("" before the first page).
QString BrowserUrl(QWidget* browser);
// Opens an address (CP932): a URL, or a file path as scripts write them
// (absolute, or relative to the current folder).
void BrowserOpen(QWidget* browser, const std::string& address);

// The title of the page shown (its <title>), "" when it has none.
QString BrowserTitle(QWidget* browser);
// One step back or forward in the history, through the hook; false when
// there is nothing there or the hook refused.
bool BrowserBack(QWidget* browser);
bool BrowserForward(QWidget* browser);
// Whether a network page is still on its way.
bool BrowserLoading(QWidget* browser);
// Calls `loaded` each time a page (or the page saying it could not be
// opened) has been put in place, for as long as `context` lives (always
// when it is null).
void OnBrowserLoaded(QWidget* browser, QObject* context, std::function<void()> loaded);

// The handlers of ブラウザ進む and ブラウザ戻る.
void BindBrowserHandlers();

}  // namespace kobu
