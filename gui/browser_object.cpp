// The "ブラウザ" kind: a QTextBrowser that never follows a link by itself.
// Every navigation (a click, a script's address, back, forward) goes through
// one function that asks the hook first; local files are read here, network
// pages come through Qt Network, and the history is our own.
#include "gui/browser_object.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <cctype>
#include <utility>
#include <vector>

#include "commands/registry.h"
#include "core/errors.h"
#include "core/kobubase.h"
#include "core/properties.h"
#include "gui/gui_objects.h"
#include "platform/cp932.h"
#include "platform/paths.h"
#include "system/file_commands.h"

namespace kobu {

namespace {

constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
constexpr int kMaxImageFetches = 64;  // per page
constexpr int kNetworkTimeoutMs = 30000;
constexpr int kMaxRedirects = 10;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Decoding pages -------------------------------------------------------------

bool IsShiftJisName(const QByteArray& name) {
  static const char* const names[] = {"shift_jis", "shift-jis", "sjis",  "x-sjis",     "cp932",
                                      "ms932",     "windows-31j", "ms_kanji", "csshiftjis", "x-ms-cp932"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

QString FromCp932(const QByteArray& bytes) {
  return QString::fromStdString(Cp932ToUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

// Decodes with a named character set; false when the name is unknown. The
// Shift-JIS family goes through our own codec, so the extra characters of
// the Windows code page come out as they do everywhere else in the runtime.
bool DecodeAs(const QByteArray& bytes, QByteArray charset, QString& out) {
  charset = charset.trimmed().toLower();
  if (charset.isEmpty()) return false;
  if (IsShiftJisName(charset)) {
    out = FromCp932(bytes);
    return true;
  }
  QStringDecoder decoder(charset.constData());
  if (!decoder.isValid()) return false;
  out = decoder.decode(bytes);
  return true;
}

// The value after "charset" and "=" in `text` (already lower case), from
// position `from`: "" when there is none.
QByteArray CharsetValue(const QByteArray& text, qsizetype from = 0) {
  for (qsizetype at = text.indexOf("charset", from); at >= 0; at = text.indexOf("charset", at + 7)) {
    qsizetype i = at + 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '"' || text[i] == '\'')) ++i;
    qsizetype start = i;
    while (i < text.size()) {
      char c = text[i];
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')) break;
      ++i;
    }
    if (i > start) return text.mid(start, i - start);
  }
  return {};
}

// The character set a <meta charset=...> or <meta http-equiv ... content=
// "...; charset=..."> near the top of the page names. "<" and ">" are never
// the second byte of a Shift-JIS character, so scanning bytes is safe here.
QByteArray MetaCharset(const QByteArray& bytes) {
  QByteArray head = bytes.left(8192).toLower();
  for (qsizetype pos = head.indexOf("<meta"); pos >= 0; pos = head.indexOf("<meta", pos + 5)) {
    qsizetype end = head.indexOf('>', pos);
    if (end < 0) end = head.size();
    QByteArray charset = CharsetValue(head.mid(pos, end - pos));
    if (!charset.isEmpty()) return charset;
  }
  return {};
}

// A page's text: a byte order mark first, then the character set the server
// named, then the page's own <meta>; otherwise UTF-8 when the bytes are
// valid UTF-8, else Shift-JIS.
QString DecodePage(const QByteArray& bytes, const QByteArray& headerCharset) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
  QString text;
  if (DecodeAs(bytes, headerCharset, text)) return text;
  if (DecodeAs(bytes, MetaCharset(bytes), text)) return text;
  QStringDecoder utf8(QStringConverter::Utf8);
  text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return FromCp932(bytes);
}

// How a body is shown.
enum TPageKind { pkHtml, pkPlain, pkImage, pkUnknown };

TPageKind KindOfSuffix(const QString& path) {
  QString suffix = QFileInfo(path).suffix().toLower();
  static const QSet<QString> html = {"", "htm", "html", "xhtml", "xht", "shtml"};
  static const QSet<QString> image = {"png", "jpg", "jpeg", "gif", "bmp", "ico", "xpm", "xbm", "pbm", "pgm", "ppm"};
  if (html.contains(suffix)) return pkHtml;
  if (image.contains(suffix)) return pkImage;
  return pkPlain;
}

TPageKind KindOfContentType(const QByteArray& contentType) {
  QByteArray type = contentType.toLower();
  qsizetype semicolon = type.indexOf(';');
  if (semicolon >= 0) type.truncate(semicolon);
  type = type.trimmed();
  if (type.isEmpty() || type == "text/html" || type == "application/xhtml+xml") return pkHtml;
  if (type.startsWith("image/")) return pkImage;
  if (type.startsWith("text/")) return pkPlain;
  return pkUnknown;
}

// The widget -----------------------------------------------------------------

class TBrowser : public QTextBrowser {
 public:
  TBrowser(TKobuBase& base, QWidget* parent) : QTextBrowser(parent), base_(base) {
    setOpenExternalLinks(false);
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) { Navigate(Resolve(link)); });
  }

  ~TBrowser() override {
    // The replies go first, while their handlers could still see a whole widget.
    delete net_;
  }

  std::function<bool(const QUrl&)> Hook;
  QUrl Location;
  bool Loading() const { return !page_.isNull(); }

  void OnLoaded(QObject* context, std::function<void()> loaded) {
    loaded_.push_back({QPointer<QObject>(context), context != nullptr, std::move(loaded)});
  }

  // A script's address: a URL when it starts with a scheme, else a file
  // path (a "#name" at its end picks an anchor when the whole is no file).
  QUrl AddressUrl(const std::string& address) {
    size_t begin = 0, end = address.size();
    while (begin < end && (address[begin] == ' ' || address[begin] == '\t')) ++begin;
    while (end > begin && (address[end - 1] == ' ' || address[end - 1] == '\t')) --end;
    std::string text = address.substr(begin, end - begin);
    if (text.empty()) return {};
    // A scheme is a letter and then letters, digits, "+", "-", "." before a
    // ":"; a single letter is a drive.
    size_t i = 0;
    if ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z') {
      i = 1;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                                 text[i] == '-' || text[i] == '.'))
        ++i;
      if (i >= 2 && i < text.size() && text[i] == ':') return QUrl(ToQt(text), QUrl::TolerantMode);
    }
    QString fragment;
    QString path = LocalPath(text);
    if (!QFileInfo::exists(path)) {
      // Only an ASCII "#" splits: it is never the second byte of a character.
      size_t hash = text.rfind('#');
      if (hash != std::string::npos && hash > 0) {
        QString before = LocalPath(text.substr(0, hash));
        if (QFileInfo::exists(before)) {
          path = before;
          fragment = ToQt(text.substr(hash + 1));
        }
      }
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
  }

  // A link as written in a page, made absolute against the location.
  QUrl Resolve(const QUrl& link) const {
    if (!link.isRelative()) return link;
    if (Location.isEmpty()) return QUrl::fromLocalFile(QDir::currentPath() + "/").resolved(link);
    return Location.resolved(link);
  }

  // A new navigation: asks the hook, then moves; the forward list is dropped.
  bool Navigate(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return false;
    if (!Allowed(url)) return false;
    if (url != Location) {
      if (!Location.isEmpty()) back_.push_back(Location);
      forward_.clear();
    }
    Go(url);
    return true;
  }

  bool Back() { return Step(back_, forward_); }
  bool Forward() { return Step(forward_, back_); }

 protected:
  // Images and style sheets of the page: our own (remote images that have
  // arrived, the picture of an image page), local files for local pages, and
  // remote images fetched in the background. A page from the network never
  // reads local files.
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource) return {};
    QUrl url = name.isRelative() ? shown_.resolved(name) : name;
    url = url.adjusted(QUrl::RemoveFragment);
    auto it = resources_.constFind(url);
    if (it != resources_.constEnd()) return it.value();
    if (url.isLocalFile()) {
      if (!shown_.isLocalFile()) return {};
      QFile file(url.toLocalFile());
      QFileInfo info(file);
      if (!info.isFile() || info.size() > kMaxImageBytes || !file.open(QIODevice::ReadOnly)) return {};
      return file.readAll();
    }
    QString scheme = url.scheme().toLower();
    if (type == QTextDocument::ImageResource && (scheme == "http" || scheme == "https")) FetchImage(url);
    return {};
  }

  void keyPressEvent(QKeyEvent* event) override {
    bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_Back || (alt && event->key() == Qt::Key_Left)) {
      Back();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Forward || (alt && event->key() == Qt::Key_Right)) {
      Forward();
      event->accept();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
      if (event->button() == Qt::BackButton)
        Back();
      else
        Forward();
      event->accept();
      return;
    }
    QTextBrowser::mouseReleaseEvent(event);
  }

 private:
  QString LocalPath(const std::string& scriptPath) {
    std::string native = NativePath(ResolveReadPath(base_, scriptPath));
    return QFileInfo(QString::fromStdString(native)).absoluteFilePath();
  }

  // Asks the hook; a hook that destroyed the widget counts as a refusal.
  bool Allowed(const QUrl& url) {
    if (!Hook) return true;
    QPointer<TBrowser> self(this);
    std::function<bool(const QUrl&)> hook = Hook;
    bool ok = hook(url);
    return ok && self;
  }

  // One step through the history: from `from`'s end, the location going to `to`.
  bool Step(std::vector<QUrl>& from, std::vector<QUrl>& to) {
    if (from.empty()) return false;
    QUrl target = from.back();
    if (!Allowed(target)) return false;
    // The hook may have navigated meanwhile; the step is taken only once.
    if (!from.empty() && from.back() == target) from.pop_back();
    if (!Location.isEmpty()) to.push_back(Location);
    Go(target);
    return true;
  }

  // The location changes at once; the page follows (now for local files,
  // later for network pages). A move to another anchor of the page shown
  // only scrolls; the same address again reads the page again.
  void Go(const QUrl& url) {
    QUrl previous = Location;
    Location = url;
    QUrl page = url.adjusted(QUrl::RemoveFragment);
    if (!Loading() && !shown_.isEmpty() && page == shown_ && url != previous) {
      ScrollTo(url);
      return;
    }
    Load(url);
  }

  void ScrollTo(const QUrl& url) {
    if (url.hasFragment() && !url.fragment().isEmpty())
      scrollToAnchor(url.fragment());
    else
      verticalScrollBar()->setValue(0);
  }

  void Load(const QUrl& url) {
    ++generation_;
    imageFetches_ = 0;
    for (const QPointer<QNetworkReply>& image : images_)
      if (image) image->abort();  // its handler sees the old generation and drops it
    images_.clear();
    if (page_) {
      QNetworkReply* old = page_;
      page_ = nullptr;
      old->disconnect(this);
      old->abort();
      old->deleteLater();
    }
    QString scheme = url.scheme().toLower();
    if (url.isLocalFile())
      LoadFile(url);
    else if (scheme == "http" || scheme == "https")
      Fetch(url);
    else if (scheme == "about" && url.path() == "blank")
      Show(url, {}, {}, pkHtml);
    else
      ShowError(url, U("この種類のアドレスは開けません。"));
  }

  void LoadFile(const QUrl& url) {
    QString path = url.toLocalFile();
    QFileInfo info(path);
    if (!info.exists()) return ShowError(url, U("ファイルが見つかりません。"));
    if (info.isDir()) return ShowError(url, U("フォルダーは表示できません。"));
    if (info.size() > kMaxPageBytes) return ShowError(url, U("ファイルが大きすぎます。"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ShowError(url, U("ファイルを読めません。") + file.errorString());
    Show(url, file.readAll(), {}, KindOfSuffix(path));
  }

  QNetworkAccessManager* Net() {
    if (!net_) net_ = new QNetworkAccessManager(this);
    return net_;
  }

  static QNetworkRequest Request(const QUrl& url) {
    QNetworkRequest request(url.adjusted(QUrl::RemoveFragment));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kNetworkTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Koburane"));
    return request;
  }

  // Stops a reply that grows past `limit`; it then ends as too large.
  static void Limit(QNetworkReply* reply, qint64 limit) {
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
      if (received > limit && !reply->property("kobuTooLarge").toBool()) {
        reply->setProperty("kobuTooLarge", true);
        reply->abort();
      }
    });
  }

  void Fetch(const QUrl& url) {
    QNetworkReply* reply = Net()->get(Request(url));
    page_ = reply;
    Limit(reply, kMaxPageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Fetched(reply); });
  }

  void Fetched(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != page_) return;
    page_ = nullptr;
    if (reply->error() != QNetworkReply::NoError) return ShowError(Location, FailureReason(reply));
    // A redirect moves the location to where the page really is.
    QUrl landed = reply->url();
    if (landed.isValid() && landed != Location.adjusted(QUrl::RemoveFragment)) {
      if (!landed.hasFragment() && Location.hasFragment()) landed.setFragment(Location.fragment());
      Location = landed;
    }
    QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    TPageKind kind = KindOfContentType(contentType);
    if (kind == pkUnknown)
      return ShowError(Location, U("表示できない種類のデータです。(") + QString::fromLatin1(contentType) + ")");
    Show(Location, reply->readAll(), CharsetValue(contentType.toLower()), kind);
  }

  static QString FailureReason(QNetworkReply* reply) {
    if (reply->property("kobuTooLarge").toBool()) return U("データが大きすぎます。");
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
      QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
      return U("サーバーの応答: ") + QString::number(status) + (phrase.isEmpty() ? QString() : " " + phrase);
    }
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
      return U("応答がありませんでした。");
    return U("通信できませんでした: ") + reply->errorString();
  }

  void FetchImage(const QUrl& url) {
    if (requested_.contains(url) || imageFetches_ >= kMaxImageFetches) return;
    requested_.insert(url);
    ++imageFetches_;
    QNetworkReply* reply = Net()->get(Request(url));
    images_.push_back(reply);
    Limit(reply, kMaxImageBytes);
    int generation = generation_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, generation] {
      reply->deleteLater();
      if (generation != generation_ || reply->error() != QNetworkReply::NoError) return;
      QImage image;
      if (!image.loadFromData(reply->readAll())) return;
      resources_.insert(url, image);
      // A placeholder may stand for the image in the document: replace it
      // and lay the page out again around the real size.
      document()->addResource(QTextDocument::ImageResource, url, image);
      document()->markContentsDirty(0, document()->characterCount());
      viewport()->update();
    });
  }

  void Show(const QUrl& url, const QByteArray& bytes, const QByteArray& headerCharset, TPageKind kind) {
    QUrl page = url.adjusted(QUrl::RemoveFragment);
    resources_.clear();
    requested_.clear();
    shown_ = page;
    document()->setBaseUrl(page);
    if (kind == pkImage) {
      QImage image;
      if (!image.loadFromData(bytes)) return ShowError(url, U("画像を読めません。"));
      resources_.insert(page, image);
      setHtml("<img src=\"" + page.toString(QUrl::FullyEncoded).toHtmlEscaped() + "\">");
    } else if (kind == pkPlain) {
      setPlainText(DecodePage(bytes, headerCharset));
    } else {
      setHtml(DecodePage(bytes, headerCharset));
    }
    document()->setBaseUrl(page);
    ScrollTo(url);
    Loaded();
  }

  void ShowError(const QUrl& url, const QString& reason) {
    resources_.clear();
    requested_.clear();
    shown_ = QUrl();
    document()->setBaseUrl(QUrl());
    QString title = U("ページを開けませんでした");
    setHtml("<html><head><title>" + title + "</title></head><body><h3>" + title + "</h3><p>" +
            url.toString().toHtmlEscaped() + "</p><p>" + reason.toHtmlEscaped() + "</p></body></html>");
    Loaded();
  }

  void Loaded() {
    std::erase_if(loaded_, [](const TLoadedCall& c) { return c.bound && !c.context; });
    std::vector<TLoadedCall> calls = loaded_;  // a call may add or drop others
    for (const TLoadedCall& c : calls)
      if (!c.bound || c.context) c.call();
  }

  TKobuBase& base_;
  std::vector<QUrl> back_, forward_;
  QUrl shown_;  // the page in the document (no fragment); empty for an error page
  QNetworkAccessManager* net_ = nullptr;
  QPointer<QNetworkReply> page_;  // the network page on its way
  int generation_ = 0;            // counts loads, so late images of a page left are dropped
  int imageFetches_ = 0;
  QSet<QUrl> requested_;
  std::vector<QPointer<QNetworkReply>> images_;  // images of the page on their way
  QHash<QUrl, QVariant> resources_;
  struct TLoadedCall {
    QPointer<QObject> context;
    bool bound;  // false: no context, called for the widget's whole life
    std::function<void()> call;
  };
  std::vector<TLoadedCall> loaded_;
};

TBrowser* As(QWidget* w) { return dynamic_cast<TBrowser*>(w); }

// The browser a command names; any other object is refused.
TBrowser& BrowserArg(TKobuBase& base, const char* commandUtf8) {
  TObjNode& rec = ObjectArg(base);
  QWidget* w = TGuiObjects::Widget(rec);
  if (rec.Kind != okBrowser || !IsBrowser(w))
    ScriptError(base, "\"%s\"命令の引数に誤りがあります。ブラウザ部品を指定してください。",
                {RunningCommandName(base, commandUtf8)});
  return *As(w);
}

// ブラウザ進む and ブラウザ戻る (?の): nothing there is no failure.
void CmdBrowserForward(TKobuBase& base) { BrowserArg(base, "ブラウザ進む").Forward(); }
void CmdBrowserBack(TKobuBase& base) { BrowserArg(base, "ブラウザ戻る").Back(); }

const THandlerBinding kBindings[] = {
    {371, CmdBrowserForward},
    {372, CmdBrowserBack},
};

}  // namespace

QWidget* NewBrowser(TKobuBase& base, QWidget* parent) { return new TBrowser(base, parent); }

bool IsBrowser(const QWidget* w) { return dynamic_cast<const TBrowser*>(w) != nullptr; }

void SetBrowserNavigationHook(QWidget* browser, std::function<bool(const QUrl&)> hook) {
  if (TBrowser* b = As(browser)) b->Hook = std::move(hook);
}

QString BrowserUrl(QWidget* browser) {
  TBrowser* b = As(browser);
  return b ? b->Location.toString() : QString();
}

void BrowserOpen(QWidget* browser, const std::string& address) {
  if (TBrowser* b = As(browser)) b->Navigate(b->AddressUrl(address));
}

QString BrowserTitle(QWidget* browser) {
  TBrowser* b = As(browser);
  return b ? b->documentTitle() : QString();
}

bool BrowserBack(QWidget* browser) {
  TBrowser* b = As(browser);
  return b && b->Back();
}

bool BrowserForward(QWidget* browser) {
  TBrowser* b = As(browser);
  return b && b->Forward();
}

bool BrowserLoading(QWidget* browser) {
  TBrowser* b = As(browser);
  return b && b->Loading();
}

void OnBrowserLoaded(QWidget* browser, QObject* context, std::function<void()> loaded) {
  if (TBrowser* b = As(browser)) b->OnLoaded(context, std::move(loaded));
}

void BindBrowserHandlers() { BindHandlers(kBindings); }

}  // namespace kobu
