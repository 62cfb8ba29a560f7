#include "shell/text/MessageResource.h"

#include "shell/text/LocalizeHelper.h"

namespace {

enum class Id {
#define SORVANTI_MESSAGE_ID(name, text) name,
    SORVANTI_MESSAGES(SORVANTI_MESSAGE_ID)
#undef SORVANTI_MESSAGE_ID
    Count
};

struct Catalogue {
    QString texts[static_cast<int>(Id::Count)];
    Catalogue()
    {
        int i = 0;
#define SORVANTI_MESSAGE_TEXT(name, text) texts[i++] = LocalizeHelper::localString(QStringLiteral(text));
        SORVANTI_MESSAGES(SORVANTI_MESSAGE_TEXT)
#undef SORVANTI_MESSAGE_TEXT
    }
};

// Worked out once, at the first read of any member; later bundle changes don't reach it.
const Catalogue& catalogue()
{
    static const Catalogue c;
    return c;
}

} // namespace

#define SORVANTI_MESSAGE_DEF(name, text) \
    const QString& MessageResource::name() { return catalogue().texts[static_cast<int>(Id::name)]; }
SORVANTI_MESSAGES(SORVANTI_MESSAGE_DEF)
#undef SORVANTI_MESSAGE_DEF

QList<QPair<QString, QString>> MessageResource::all()
{
    QList<QPair<QString, QString>> list;
#define SORVANTI_MESSAGE_PAIR(name, text) list.append({QStringLiteral(#name), name()});
    SORVANTI_MESSAGES(SORVANTI_MESSAGE_PAIR)
#undef SORVANTI_MESSAGE_PAIR
    return list;
}
