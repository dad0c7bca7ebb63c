#pragma once

#include <QString>

/**
 * Where the client keeps its files.
 *
 * Per-user folders live below the root folder ("ZEBDocs" in the user's data folder)
 * and are created, readable by the user only, on first request. Install-side folders
 * live below the folder of the running executable and are only read. Every folder
 * path returned ends with a separator.
 */
namespace DkAllCommon {

/** The user's data folder (XDG_DATA_HOME, normally ~/.local/share), without trailing separator. */
QString getAppDataLocalFolder();

/** The root folder of this library ("<data folder>/ZEBDocs"), or empty when the data folder is unknown. */
QString rootFolder();

/** Points the root folder somewhere else; an empty path makes every per-user getter fail. For tests. */
void setRootFolder(const QString& path);

/** root + name + separator, created with its parents when missing. Throws std::runtime_error
 *  "unInitialize DK_ROOT_FOLDER" when the root folder is unknown. */
QString getRootSubFolder(const QString& name);
QString getPrefFolder();
QString getLogFolder();
QString getCefCacheFolder();
QString getResourceOuterFolder();

/** The folder of the running executable (symbolic links resolved), without logging. */
QString executableFolder();

/** For QLibrary: name beside the executable when lib<name>.so is there, else the plain name
 *  for the normal library search (QLibrary adds the prefix and the suffix). */
QString libraryBesideExecutable(const QString& name);
QString getCurModuleDir();
QString getCoreDir();
QString getResourceInnerFolder();

/** Registers "<version>/dk_resource_image.rcc", preferring the copy below the executable. */
void initRcc(const QString& version);

bool fileExists(const QString& path);
bool dirExists(const QString& path);
bool makePath(const QString& path);

/** Creates a folder and its missing parents with mode 0700. */
bool makePrivatePath(const QString& path);

/** Why files cannot be kept below root (the folder, "pref" and "dklog" are made, and a file is
 *  made and removed in each), naming the folder that fails, or empty when they can. */
QString dataFolderProblem(const QString& root);

/**
 * Whether the root folder has a dataFolderProblem(), which the client tells once at start-up,
 * naming the folder. Each library of the process carries its own copy of this code, so the log
 * and the preferences leave that case to it instead of each telling it again.
 */
bool dataFolderUnwritable();

/** The path with native separators and exactly one trailing separator. */
QString toNativeDirPath(const QString& path);

} // namespace DkAllCommon
