// The footnote heading has a fixed id that the Markdown converter does not prefix; with two
// answers on one page the ids would clash, so this step gives it the text's own prefix.

const FIXED_ID = 'footnote-label';

interface TreeNode {
  type: string;
  properties?: Record<string, unknown>;
  children?: TreeNode[];
}

function rename(node: TreeNode, id: string): void {
  const properties = node.properties;
  if (properties !== undefined) {
    if (properties.id === FIXED_ID) properties.id = id;
    const described = properties.ariaDescribedBy;
    if (Array.isArray(described)) properties.ariaDescribedBy = described.map((ref) => (ref === FIXED_ID ? id : ref));
  }
  for (const child of node.children ?? []) rename(child, id);
}

export function prefixFootnoteLabel(prefix: string) {
  return (tree: TreeNode): void => rename(tree, `${prefix}${FIXED_ID}`);
}
