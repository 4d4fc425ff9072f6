// The made-up data of the demo: one person who works for two small companies. Each service
// process starts from a fresh copy, and the tools that change data change only that copy.

export const DEMO_USER = { name: "Sam Carter", email: "sam@northwind-joinery.example" };

// The Monday of the current week, as YYYY-MM-DD, so that "this week" always has entries.
function weekDay(offset) {
  const today = new Date();
  const monday = new Date(Date.UTC(today.getUTCFullYear(), today.getUTCMonth(), today.getUTCDate()));
  monday.setUTCDate(monday.getUTCDate() - ((monday.getUTCDay() + 6) % 7) + offset);
  return monday.toISOString().slice(0, 10);
}

export function makeCompanies() {
  return [
    {
      id: "northwind",
      name: "Northwind Joinery",
      city: "Leeds",
      currency: "GBP",
      tables: {
        customers: {
          label: "Clients",
          records: [
            { id: "C-101", name: "Ashby & Co Architects", contact: "Priya Ashby", city: "Leeds", phone: "0113 496 0101" },
            { id: "C-102", name: "Smith Family", contact: "Jo Smith", city: "Harrogate", phone: "01423 496 0102" },
            { id: "C-103", name: "Corner Café Ltd", contact: "Marco Ruiz", city: "York", phone: "01904 496 0103" },
          ],
        },
        projects: {
          label: "Jobs",
          records: [
            { id: "P-7", name: "Oak staircase, Smith house", customer: "C-102", status: "in progress", value: 8400 },
            { id: "P-8", name: "Shopfront fit-out, Corner Café", customer: "C-103", status: "quoted", value: 12650 },
            { id: "P-9", name: "Library shelving, Ashby offices", customer: "C-101", status: "done", value: 5320 },
          ],
        },
        invoices: {
          label: "Invoices",
          records: [
            { id: "INV-1041", name: "Library shelving", customer: "C-101", total: 2450.0, status: "paid", due: "2026-11-02", month: "Oct" },
            { id: "INV-1042", name: "Staircase, first stage", customer: "C-102", total: 3150.5, status: "sent", due: "2026-12-20", month: "Nov" },
            { id: "INV-1043", name: "Counter repair", customer: "C-103", total: 980.0, status: "overdue", due: "2026-11-30", month: "Nov" },
            { id: "INV-1044", name: "Staircase, balustrade", customer: "C-102", total: 1200.0, status: "draft", due: "", month: "Dec" },
          ],
        },
      },
      documents: {
        "projects/P-7": [
          { name: "staircase-drawing.txt", mimeType: "text/plain", text: "Oak staircase, 13 risers of 196 mm, going 250 mm.\n" },
          { name: "timber-order.csv", mimeType: "text/csv", text: "item,qty\noak tread 1000x250x32,13\noak riser 1000x196x20,13\n" },
        ],
        "invoices/INV-1042": [
          { name: "INV-1042.txt", mimeType: "text/plain", text: "Invoice INV-1042: staircase, first stage, GBP 3150.50\n" },
        ],
      },
      tasks: [
        { id: 1, title: "Order oak for the Smith staircase", due: weekDay(1), priority: "high", status: "open", tags: ["P-7"] },
        { id: 2, title: "Measure the Corner Café shopfront", due: weekDay(3), priority: "normal", status: "open", tags: ["P-8"] },
        { id: 3, title: "Chase payment of INV-1043", due: weekDay(0), priority: "high", status: "open", tags: ["invoices"] },
        { id: 4, title: "Photograph the Ashby shelving", due: weekDay(-3), priority: "low", status: "done", tags: ["P-9"] },
      ],
      time: [
        { date: weekDay(0), project: "P-7", hours: 6.5, billable: true, note: "Stringers cut" },
        { date: weekDay(1), project: "P-8", hours: 2, billable: true, note: "Site visit" },
        { date: weekDay(1), project: "admin", hours: 1.5, billable: false, note: "Quotes" },
      ],
    },
    {
      id: "harbour",
      name: "Harbour Lane Bakery",
      city: "Whitby",
      currency: "GBP",
      tables: {
        customers: {
          label: "Accounts",
          records: [
            { id: "A-1", name: "Smith's Deli", contact: "Alan Smith", city: "Whitby", phone: "01947 496 0001" },
            { id: "A-2", name: "Quayside Hotel", contact: "Dana Okafor", city: "Whitby", phone: "01947 496 0002" },
            { id: "A-3", name: "St Anne's School", contact: "Ruth Bell", city: "Sandsend", phone: "01947 496 0003" },
          ],
        },
        orders: {
          label: "Standing orders",
          records: [
            { id: "O-55", name: "Daily sourdough", customer: "A-2", status: "active", value: 42 },
            { id: "O-56", name: "Friday rolls", customer: "A-3", status: "active", value: 65 },
          ],
        },
        invoices: {
          label: "Invoices",
          records: [
            { id: "H-301", name: "Hotel bread, October", customer: "A-2", total: 640.0, status: "paid", due: "2026-11-05", month: "Oct" },
            { id: "H-302", name: "Deli pastries, November", customer: "A-1", total: 212.4, status: "overdue", due: "2026-12-01", month: "Nov" },
            { id: "H-303", name: "School rolls, November", customer: "A-3", total: 455.0, status: "sent", due: "2026-12-28", month: "Nov" },
          ],
        },
      },
      documents: {
        "orders/O-55": [{ name: "delivery-note.txt", mimeType: "text/plain", text: "12 sourdough loaves, 6:30 each morning.\n" }],
      },
      tasks: [
        { id: 1, title: "Confirm Christmas order with the Quayside Hotel", due: weekDay(2), priority: "normal", status: "open", tags: ["A-2"] },
        { id: 2, title: "Service the deck oven", due: weekDay(4), priority: "low", status: "open", tags: [] },
      ],
      time: [{ date: weekDay(0), project: "O-55", hours: 3, billable: false, note: "Early bake" }],
    },
  ];
}
