//===- Header.cpp - what a table's first rows say of it -------------------===//
#include "Header.h"

#include "kvrb/Identity.h"

#include <cctype>
#include <cstring>

namespace kvrb {
namespace csv {
namespace {

// Folds ASCII case for the name lookups. The cast to unsigned char matters because std::tolower is
// undefined for negative values, which the bytes of UTF-8 text can be where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool oneOf(const std::string &s, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (s == w)
      return true;
  return false;
}

/// Neo4j's types, and the host's own names (those our writer gives).
std::optional<kvr::PropertyKind> typeNamed(const std::string &t) {
  using K = kvr::PropertyKind;
  if (oneOf(t, {"int", "short", "byte"}))
    return K::Int;
  if (t == "long")
    return K::Long;
  if (oneOf(t, {"double", "float"}))
    return K::Double;
  if (oneOf(t, {"boolean", "bool"}))
    return K::Bool;
  if (oneOf(t, {"string", "char"}))
    return K::String;
  if (oneOf(t, {"double[]", "float[]"}))
    return K::DoubleVector;
  if (t == "string[]")
    return K::StringVector;
  // Words outside the lists above go to the host's own registry. A Graph-typed property is
  // refused, so such a suffix stays part of the column's name.
  if (const kvr::PropertyTypeInfo *info = kvr::findPropertyType(t))
    if (info->kind != K::Graph)
      return info->kind;
  return std::nullopt;
}

/// Neo4j's column kinds, with an optional id group in parentheses.
bool roleNamed(std::string_view t, Role &role) {
  // A group is checked for its closing parenthesis and then dropped: "START_ID(Person)" is matched
  // as "START_ID".
  const std::size_t paren = t.find('(');
  if (paren != std::string_view::npos) {
    if (t.back() != ')')
      return false;
    t = t.substr(0, paren);
  }
  // The match is case-sensitive, so "id" after a ':' gives no role here and is tried as a type
  // next.
  if (t == "ID")
    role = Role::Id;
  else if (t == "START_ID")
    role = Role::Source;
  else if (t == "END_ID")
    role = Role::Target;
  else if (t == "IGNORE")
    role = Role::Ignored;
  else if (t == "TYPE" || t == "LABEL")
    role = Role::None; // an ordinary string column
  else
    return false;
  return true;
}

} // namespace

ColumnHead parseHead(std::string_view cell) {
  ColumnHead h;
  // The last ':' decides, so "a:b:int" is a column "a:b" of kind Int. Roles are tried before
  // types, and when neither matches, the whole cell becomes the name, colon included.
  const std::size_t colon = cell.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view t = cell.substr(colon + 1);
    Role role = Role::None;
    if (roleNamed(t, role)) {
      h.name = std::string(cell.substr(0, colon));
      h.role = role;
      if (h.name.empty() && (t == "TYPE" || t == "LABEL"))
        h.name = lower(t);
      return h;
    }
    if (std::optional<kvr::PropertyKind> k = typeNamed(std::string(t))) {
      h.name = std::string(cell.substr(0, colon));
      h.type = k;
      return h;
    }
  }
  h.name = std::string(cell);
  return h;
}

const char *typeWord(kvr::PropertyKind k) { return kvr::propertyType(k).name; }

std::string unnamedColumn(std::size_t index) { return "column" + std::to_string(index + 1); }

Role edgeRoleOf(std::string_view name) {
  const std::string n = lower(name);
  if (oneOf(n, {"source", "src", "from", "start"}))
    return Role::Source;
  if (oneOf(n, {"target", "dst", "to", "end", "dest"}))
    return Role::Target;
  if (n == "id")
    return Role::Id;
  return Role::None;
}

Role nodeRoleOf(std::string_view name, int &rank) {
  const std::string n = lower(name);
  // Any nonzero rank returns Role::Id, so a caller that accepts only "id" itself must also test
  // for rank 3, as the subgraph table does.
  rank = n == "id" ? 3 : n == "name" ? 2 : n == "label" ? 1 : 0;
  return rank != 0 ? Role::Id : Role::None;
}

namespace {

/// Whether a column of this name would not be read back as a property of
/// that name.
bool taken(std::string_view name, TableKind table) {
  int rank = 0;
  if (name.empty()) // an empty header cell names its column by position
    return true;
  // In a subgraph table "name" and "label" are ordinary attributes; only "id", the parent column
  // and the convention attributes are reserved.
  if (table == TableKind::Subgraphs) {
    if (name == PARENT_COLUMN || identity::conventionAttribute(name) ||
        (nodeRoleOf(name, rank) == Role::Id && rank == 3))
      return true;
  } else if (table == TableKind::Edges ? edgeRoleOf(name) != Role::None : nodeRoleOf(name, rank) != Role::None) {
    return true;
  }
  if (name == SUBGRAPHS_COLUMN)
    return true;
  // A ':' before a type word would be read as the type.
  const ColumnHead h = parseHead(name);
  // A user's name such as "size:int" would be read back as "size" with a type, so it counts as
  // taken.
  return h.name != name;
}

} // namespace

std::string columnName(std::string_view hostName, TableKind table) {
  const std::string_view user = identity::userName(hostName);
  if (taken(user, table))
    return identity::USER_PREFIX + std::string(user);
  return std::string(user);
}

std::string propertyName(std::string_view name, TableKind table) {
  const std::size_t n = std::strlen(identity::USER_PREFIX);
  // The prefix is stripped only where columnName would have added it. In an edge table
  // "user:source" loses it, because "source" is a role there, while "user:weight" is passed on
  // whole.
  if (name.substr(0, n) == identity::USER_PREFIX && taken(name.substr(n), table))
    return identity::hostName(name.substr(n));
  return identity::hostName(name);
}

} // namespace csv
} // namespace kvrb
