#pragma once

#include <QString>

namespace kestrelink {

// What an nftables ruleset file (nftables.conf's syntax) says about incoming connections: the first
// chain hooked on input that drops or rejects what its rules do not accept, by its policy or by a
// rule of its own. Only what the file spells out is read; included files are not followed.
class NftablesRuleset {
public:
    static NftablesRuleset parse(const QString &text);

    // True when an input chain drops or rejects some incoming connections.
    bool blocksInput() const { return !_chain.isEmpty(); }
    // Where: "inet", "filter", "input" for Debian's own file.
    const QString &family() const { return _family; }
    const QString &table() const { return _table; }
    const QString &chain() const { return _chain; }

private:
    QString _family;
    QString _table;
    QString _chain;
};

} // namespace kestrelink
