#include "nftables_ruleset.h"

#include <QRegularExpression>
#include <QStringList>

namespace kestrelink {

using namespace Qt::StringLiterals;

namespace {

QStringList wordsOf(const QString &statement)
{
    static const QRegularExpression space(u"\\s+"_s);
    return statement.trimmed().split(space, Qt::SkipEmptyParts);
}

// A rule whose verdict turns a connection away: "drop", "reject" or "reject with ...". Dropping
// packets that belong to no valid connection ("ct state invalid drop") turns no phone away.
bool turnsAway(const QStringList &words)
{
    if (words.isEmpty() || words.first() == u"policy"_s || words.first() == u"type"_s ||
        words.contains(u"invalid"_s)) {
        return false;
    }
    return words.contains(u"drop"_s) || words.contains(u"reject"_s);
}

// A name nft reads as a bare word, and a shell passes on unchanged.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(u"^[A-Za-z_][A-Za-z0-9_.-]*$"_s);
    return plain.match(name).hasMatch();
}

// Phones reach this computer over IPv4: only tables of the ip and inet families filter that.
bool filtersIpv4(const QString &family)
{
    return family == u"ip"_s || family == u"inet"_s;
}

} // namespace

NftablesRuleset NftablesRuleset::parse(const QString &text)
{
    NftablesRuleset ruleset;
    // The blocks open around the statement being read: a table, a chain, or anything else ("set").
    struct Block {
        QStringList header;
    };
    QList<Block> blocks;
    QString tableFamily;
    QString tableName;
    QString chainName;
    bool inputHook = false;
    bool turnsAwayHere = false;
    QString statement;

    const auto endStatement = [&] {
        const QStringList words = wordsOf(statement);
        statement.clear();
        if (chainName.isEmpty() || words.isEmpty()) {
            return;
        }
        const QString joined = words.join(u' ');
        if (joined.contains(u"hook input"_s)) {
            inputHook = true;
        }
        if (joined == u"policy drop"_s || joined.endsWith(u"policy drop"_s) || turnsAway(words)) {
            turnsAwayHere = true;
        }
    };
    const auto openBlock = [&] {
        const QStringList words = wordsOf(statement);
        statement.clear();
        blocks.append({words});
        if (words.value(0) == u"table"_s) {
            // "table NAME" is of the ip family; "table FAMILY NAME" names it.
            tableFamily = words.size() >= 3 ? words.at(1) : u"ip"_s;
            tableName = words.size() >= 3 ? words.at(2) : words.value(1);
        } else if (words.value(0) == u"chain"_s && !tableName.isEmpty()) {
            chainName = words.value(1);
            inputHook = false;
            turnsAwayHere = false;
        }
    };
    const auto closeBlock = [&] {
        endStatement();
        if (blocks.isEmpty()) {
            return;
        }
        const Block block = blocks.takeLast();
        if (block.header.value(0) == u"chain"_s && !chainName.isEmpty()) {
            if (inputHook && turnsAwayHere && !ruleset._blocksInput && filtersIpv4(tableFamily)) {
                ruleset._blocksInput = true;
                if (isPlainName(tableName) && isPlainName(chainName)) {
                    ruleset._family = tableFamily;
                    ruleset._table = tableName;
                    ruleset._chain = chainName;
                }
            }
            chainName.clear();
        } else if (block.header.value(0) == u"table"_s) {
            tableName.clear();
        }
    };

    bool comment = false;
    bool quoted = false;
    for (const QChar c : text) {
        if (comment) {
            if (c == u'\n') {
                comment = false;
                endStatement();
            }
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
        }
        if (quoted) {
            statement.append(c);
            continue;
        }
        if (c == u'#') {
            comment = true;
        } else if (c == u'{') {
            openBlock();
        } else if (c == u'}') {
            closeBlock();
        } else if (c == u';' || c == u'\n') {
            endStatement();
        } else {
            statement.append(c);
        }
    }
    return ruleset;
}

} // namespace kestrelink
