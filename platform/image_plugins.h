// The image plug-in loader: finds the "*.spi" shared objects of a folder,
// keeps the picture plug-ins loaded, tells whether some plug-in claims a
// file name's extension and turns a file into a picture through the first
// plug-in that accepts its data.
#pragma once
#include <string>
#include <vector>

#include "commands/dib.h"

namespace kobu {

struct TPicPlug {
  void* Library = nullptr;
  std::string Folder;    // ends with "/"
  std::string Info[4];   // "00IN", name and version, patterns, description
  void* GetPluginInfo = nullptr;
  void* IsSupported = nullptr;
  void* GetPictureInfo = nullptr;
  void* GetPicture = nullptr;
  void* GetPreview = nullptr;
  void* ConfigurationDlg = nullptr;
};

// Archive plug-ins are never loaded; the list is kept for symmetry.
struct TArcPlug {
  void* Library = nullptr;
};

class TSpiLib32 {
 public:
  TSpiLib32() = default;
  ~TSpiLib32();
  TSpiLib32(const TSpiLib32&) = delete;
  TSpiLib32& operator=(const TSpiLib32&) = delete;

  // Unloads what was loaded, then loads the picture plug-ins of `folder`
  // (a native path), in the order of their names. A file that will not load,
  // lacks GetPluginInfo, is not a picture plug-in or can be written by
  // others is skipped.
  void LoadPlugins(const std::string& folder);
  // True when the upper-cased extension of `fileName` is the extension of
  // one of the patterns some plug-in claims.
  bool SupportsExtension(const std::string& fileName) const;

  enum TResult { lpDone, lpRefused, lpFailed };
  // Asks the plug-ins in order whether they read `data`; the first that does
  // decodes it into `picture`. lpRefused when none accepts the data;
  // lpFailed (with the reason) when the one that accepted fails, crashes or
  // takes longer than TimeLimitMs. The plug-ins run in a child process.
  TResult LoadPicture(const std::string& data, TDibImage& picture, std::string& why) const;
  int TimeLimitMs = 30000;

  const std::vector<TPicPlug>& PicPlugs() const { return pics_; }
  // The patterns of every plug-in, each followed by ";".
  const std::string& Filter() const { return filter_; }
  std::vector<std::string> ArcPlugInList, PicPlugInList;

 private:
  void Release();
  std::string AskPlugins(const std::string& data) const;
  std::vector<TPicPlug> pics_;
  std::vector<TArcPlug> arcs_;
  std::string filter_;
};

}  // namespace kobu
