#include "dkseed.h"

#include "dkpictures.h"
#include "dkservicecontext.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>

using namespace DkApi;

namespace {

QByteArray demoPicture() {
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0x8ec5fc));
    sky.setColorAt(1, QColor(0xe0c3fc));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xffd166));
    p.drawEllipse(QPointF(520, 90), 46, 46);
    p.setBrush(QColor(0x3a7d44));
    p.drawEllipse(QRectF(-120, 260, 520, 300));
    p.setBrush(QColor(0x2d6a4f));
    p.drawEllipse(QRectF(260, 280, 560, 280));
    p.end();
    return DkPictures::png(image);
}

QByteArray placeholder(const char* what) {
    return QByteArray("ZEBDocs demo content: ") + what + "\n" + QByteArray(2048, '.') + "\n";
}

} // namespace

DkSeed::DkSeed(DkServiceStore& store)
    : m_store(store) {}

void DkSeed::bigFilePattern(quint64& state, char* out, qint64 size) {
    for (qint64 i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const qint64 n = std::min<qint64>(8, size - i);
        memcpy(out + i, &state, size_t(n));
    }
}

qint64 DkSeed::addUser(const QString& name, const QString& extraColumns, const QVariantList& extra) {
    QString columns = QStringLiteral("display_name, created");
    QString marks = QStringLiteral("?, ?");
    QVariantList args{name, now()};
    if (!extraColumns.isEmpty()) {
        const QStringList names = extraColumns.split(',');
        for (const QString& c : names) {
            columns += ", " + c.trimmed();
            marks += ", ?";
        }
        args += extra;
    }
    const qint64 id =
        m_store.insert(QStringLiteral("INSERT INTO users (%1) VALUES (%2)").arg(columns, marks), args);
    if (id <= 0 || m_store.insert("INSERT INTO groups (owner_id, name) VALUES (?, '我的文档')", {id}) <= 0)
        return 0;
    const QString avatar = m_store.writeBlob(DkPictures::avatar(id, name));
    if (avatar.isEmpty())
        return 0;
    m_avatars.append(avatar);
    return m_store.exec("UPDATE users SET avatar = ? WHERE id = ?", {avatar, id}) ? id : 0;
}

bool DkSeed::addIdentity(int type, const QString& identity, qint64 user, const QString& password,
                         bool needsCaptcha, const QString& role) {
    if (user <= 0)
        return false; // the user was not stored
    const QString salt = password.isEmpty() ? QString() : randomToken(12);
    const QString hash = password.isEmpty() ? QString() : hashSecret(password, salt);
    return m_store.exec(
        "INSERT INTO identities (type, identity, user_id, password_hash, password_salt, needs_captcha, "
        "role) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {type, identity, user, hash, salt, needsCaptcha ? 1 : 0, role});
}

bool DkSeed::addBlob(const QString& name, const QByteArray& content, qint64 folder) {
    Blob b;
    b.name = name;
    b.size = content.size();
    b.folder = folder;
    b.blob = m_store.writeBlob(content);
    if (b.blob.isEmpty())
        return false;
    b.sha = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    m_blobs.append(b);
    return true;
}

QString DkSeed::writeBigBlob(QString& sha) {
    const QString blob = QStringLiteral("b") + randomToken(16);
    QFile file(m_store.blobPath(blob));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull;
    for (qint64 done = 0; done < bigFileSize; done += chunk.size()) {
        bigFilePattern(state, chunk.data(), chunk.size());
        hash.addData(chunk);
        if (file.write(chunk) != chunk.size()) {
            file.remove();
            return QString();
        }
    }
    if (!file.flush()) {
        file.remove();
        return QString();
    }
    sha = QString::fromLatin1(hash.result().toHex());
    return blob;
}

bool DkSeed::addDocuments(qint64 user) {
    const qint64 group = m_store.value("SELECT id FROM groups WHERE owner_id = ?", {user}).toLongLong();
    const qint64 folder = m_store.insert("INSERT INTO files (group_id, parent_id, name, ftype, kind, mtime) "
                                         "VALUES (?, 0, '资料', 'folder', 'folder', ?)",
                                         {group, now()});
    if (group == 0 || folder == 0)
        return false;
    for (const Blob& b : m_blobs) {
        const qint64 id = m_store.insert(
            "INSERT INTO files (group_id, parent_id, name, ftype, size, kind, blob, sha256, "
            "mtime) VALUES (?, ?, ?, 'file', ?, ?, ?, ?, ?)",
            {group, b.folder < 0 ? 0 : folder, b.name, b.size, kindOfName(b.name), b.blob, b.sha, now()});
        if (id == 0 || !m_store.exec("UPDATE files SET history_id = ? WHERE id = ?", {id * 1000 + 1, id}))
            return false;
    }
    return true;
}

bool DkSeed::run(QString& error) {
    const QByteArray text = QStringLiteral("ZEB 文档使用说明\n\n"
                                           "1. 在首页打开、下载和上传文档。\n"
                                           "2. 把文件拖到首页即可上传。\n"
                                           "3. 开通会员可获得更多空间。\n")
                                .toUtf8();
    const QByteArray note =
        QStringLiteral("会议记录（周一例会）\n\n- 确认下季度目标\n- 整理客户反馈\n- 下周五前提交预算\n")
            .toUtf8();
    struct Document {
        const char* name;
        QByteArray content;
        qint64 folder; // -1: the group's root, else the folder "资料"
    };
    const QList<Document> documents = {
        {"项目计划.docx", placeholder("word document"), -1},
        {"预算表.xlsx", placeholder("spreadsheet"), -1},
        {"季度汇报.pptx", placeholder("presentation"), -1},
        {"产品手册.pdf",
         QByteArray("%PDF-1.4\n% ZEBDocs demo content\n") + QByteArray(1024, ' ') + "\n%%EOF\n", -1},
        {"会议记录.note", note, -1},
        {"流程图.pom", placeholder("flow chart"), -1},
        {"思维导图.pof", placeholder("mind map"), -1},
        {"团队合影.png", demoPicture(), -1},
        {"活动页.h5", placeholder("h5 page"), -1},
        {"素材包.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), -1},
        {"说明.txt", text, -1},
        {"参考资料.txt", text, 0},
        {"草图.png", demoPicture(), 0},
    };
    for (const Document& d : documents) {
        if (!addBlob(QString::fromUtf8(d.name), d.content, d.folder)) {
            error = QStringLiteral("cannot write the demo documents");
            return fail();
        }
    }
    Blob big;
    big.name = QStringLiteral("安装镜像.iso");
    big.size = bigFileSize;
    big.blob = writeBigBlob(big.sha);
    if (big.blob.isEmpty()) {
        error = QStringLiteral("cannot write the large demo document");
        return fail();
    }
    m_blobs.append(big);

    const bool stored = m_store.transaction([&] {
        const qint64 zhang = addUser("张伟");
        const qint64 li = addUser("李娜");
        const qint64 wang = addUser("王芳", "phone", {"13800000003"});
        const qint64 zhao = addUser("赵敏", "corp", {"星河科技"});
        bool ok = addIdentity(1, "qq-zhang", zhang) && addIdentity(2, "wx-li", li) &&
                  addIdentity(3, "13800000003", wang, "zeb-pass-3") &&
                  addIdentity(3, "wangfang@example.com", wang, "zeb-pass-3") &&
                  addIdentity(4, "dd-zhao", zhao, QString(), false, "admin");
        for (qint64 u : {zhang, li, wang, zhao})
            ok = ok && addDocuments(u);

        const qint64 chen = addUser("陈刚", "phone, twice_verify", {"13800000005", 1});
        ok = ok && addIdentity(2, "wx-chen", chen) &&
             m_store.exec("UPDATE users SET twice_code_hash = ? WHERE id = ?",
                          {hashSecret("246810", QStringLiteral("twice:%1").arg(chen)), chen});
        ok = ok && addIdentity(3, "captcha@example.com", addUser("刘洋"), "zeb-pass-6", true);

        const QList<QPair<QString, QString>> failing = {
            {"wx-banned", "banned"},   {"wx-suspended", "suspended"}, {"wx-limited", "limited"},
            {"wx-deleted", "deleted"}, {"wx-inactive", "active"},
        };
        for (const auto& f : failing) {
            const qint64 u = addUser("受限用户", f.second, {f.second == "active" ? 0 : 1});
            ok = ok && addIdentity(2, f.first, u);
        }
        ok = ok && addIdentity(2, "wx-corp", addUser("企业成员", "corp", {"星河科技"}));
        ok = ok &&
             addIdentity(4, "dd-guest", addUser("访客", "corp", {"星河科技"}), QString(), false, "guest");
        ok = ok && addIdentity(4, "dd-member", addUser("普通成员", "corp, corp_admins_only", {"云杉集团", 1}),
                               QString(), false, "member");
        ok = ok && addIdentity(3, "13800000009", addUser("违规用户", "banned", {1}), "zeb-pass-9");
        // An identity whose user row is gone, as a half-finished account removal leaves it.
        ok = ok && addIdentity(2, "wx-dangling", 999999);
        if (!ok)
            error = QStringLiteral("cannot write the demo users");
        return ok;
    });
    return stored || fail();
}

bool DkSeed::fail() {
    // Nothing of a failed seed stays: its documents' contents and the avatars it drew.
    for (const Blob& b : std::as_const(m_blobs))
        QFile::remove(m_store.blobPath(b.blob));
    for (const QString& avatar : std::as_const(m_avatars))
        QFile::remove(m_store.blobPath(avatar));
    m_blobs.clear();
    m_avatars.clear();
    return false;
}
