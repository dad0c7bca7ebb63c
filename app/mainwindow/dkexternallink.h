#pragma once

class QString;

/**
 * Hands a link that leaves the client ("mailto:", "File:", "Media:") to the desktop. A local
 * folder opens as a folder; a local file is shown, selected, in the file manager and never run
 * with its own handler (a page may name a script or a launcher). A link that names nothing, or
 * a file that does not exist, is logged and refused.
 */
void openExternalLink(const QString& url);
