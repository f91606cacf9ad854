// Program resources: string table, dialog templates, icon, voice names.
namespace resources {}
